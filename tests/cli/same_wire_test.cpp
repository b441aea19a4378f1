// The window and the command line are two faces over one flow: for the same flow and the same
// device behaviour they put the same requests on the wire, in the same order, and stop at the
// same point. The window (TForm1, offscreen) runs in this process on the simulated device; the
// built qrt-loader-cli runs as a child on the same simulated device through the drop-in driver
// library, whose wire log lists every frame it received. Both carry the tests' firmware-kind
// release, as a demonstration build refuses the drop-in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/device_link.h"
#include "app/qt_event_pump.h"
#include "sim/sim_device.h"
#include "tests/cli/cli_runner.h"
#include "ui/tform1.h"

namespace qrt::test {
namespace {

using namespace std::chrono_literals;

enum class Flow { Upload, Cancel };

// Dismisses every message box the window shows, as a user pressing OK would.
class BoxDismisser {
public:
    BoxDismisser() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            texts << box->text();
            box->button(QMessageBox::Ok)->click();
        });
        m_timer.start(10);
    }
    QStringList texts;

private:
    QTimer m_timer;
};

struct WindowRun {
    QStringList requests;        // the device's wire log lines, "<description> | <payload hex>"
    QStringList tracedPayloads;  // the payload field of every TX line of the window's trace
    QStringList boxes;
};

// The window on the in-process simulated device, with --trace: start-up, then a click on
// "Загрузка" or "Отмена" when the buttons are offered.
WindowRun RunWindow(const std::string& plan, Flow flow, const QString& traceFile) {
    WindowRun run;
    DeviceLink device({.simulate = true, .simPlan = plan, .traceFile = traceFile.toStdString()},
                      CarriedRelease());
    std::string error;
    EXPECT_TRUE(device.Open(&error)) << error;
    {
        QtEventPump pump;
        BoxDismisser boxes;
        TForm1 form(device, SystemPacer(), pump, CarriedRelease());
        form.FormCreate();
        form.show();
        if (form.Button1->isVisible()) {
            (flow == Flow::Upload ? form.Button1 : form.Button2)->click();
        }
        // The last restart goes out before the window is gone, as when the program ends.
        form.Session().Client().WaitRequestWritten(1000ms);
        run.boxes = boxes.texts;
    }
    EXPECT_TRUE(device.Stop(3000ms));
    for (const auto& request : device.Sim()->Requests()) {
        run.requests << QString::fromStdString(
            sim::WireLogLine(request.payload, device.Sim()->Loader()));
    }
    for (const QString& line : ReadLines(traceFile)) {
        const QStringList fields = line.split(" | ");
        if (fields.size() == 3 && fields[0].contains(" TX ")) run.tracedPayloads << fields[1];
    }
    return run;
}

QStringList RunCommandLine(const QString& plan, Flow flow, const QString& wireLog) {
    QProcessEnvironment env;
    env.insert("QRT_SIM_PLAN", plan);
    env.insert("QRT_SIM_LOG", wireLog);
    const CliResult r =
        RunCli({flow == Flow::Upload ? "upload" : "info"}, env, true, Build::Firmware);
    EXPECT_FALSE(r.crashed) << r.err.toStdString();
    return ReadLines(wireLog);
}

struct Case {
    const char* name;
    const char* plan;
    Flow flow;
    std::size_t requests;  // how many requests the flow puts on the wire
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SameWire : public ::testing::TestWithParam<Case> {};

TEST_P(SameWire, WindowAndCommandLine) {
    const Case& c = GetParam();
    const QString dir = ScratchDir(QString("same_wire_") + c.name);
    const WindowRun window = RunWindow(c.plan, c.flow, dir + "/window_trace.txt");
    const QStringList cli = RunCommandLine(c.plan, c.flow, dir + "/cli_wire.log");

    if (c.flow == Flow::Upload) {
        EXPECT_EQ(window.requests.size(), static_cast<qsizetype>(c.requests));
        EXPECT_EQ(cli, window.requests);
    } else {
        // Cancel closes the window, and closing restores once more: query, record, restart.
        // The command line's info is the cancel flow alone.
        ASSERT_EQ(cli.size(), static_cast<qsizetype>(c.requests));
        EXPECT_EQ(window.requests.mid(0, cli.size()), cli);
        EXPECT_EQ(window.requests.mid(cli.size()), cli.mid(cli.size() - 3));
    }
    // The window's own trace shows the very frames its device received.
    QStringList payloads;
    for (const QString& line : window.requests) payloads << line.section(" | ", 1);
    EXPECT_EQ(window.tracedPayloads, payloads);
}

QStringList Lines(std::initializer_list<const char*> lines) {
    QStringList out;
    for (const char* line : lines) out << line;
    return out;
}

TEST(SameWire, CancelRestoresTheReportedVersion) {
    // The sequence itself, spelt out once: what info sends after start-up.
    const QString dir = ScratchDir("same_wire_spelt_out");
    const QStringList cli = RunCommandLine("", Flow::Cancel, dir + "/cli_wire.log");
    // The greeting and the marker are the release's (tests/programs/release.txt).
    EXPECT_EQ(cli, Lines({"Greeting | C3 0F 3C", "ReadVers | 00 02", "ReadVers | 00 02",
                          "WriteVers 2.3 | 03 03 FD 00 02 03 05", "Reset | 00 00"}));
}

// Greeting and query (2), 260 blocks, check, record, query, restart.
INSTANTIATE_TEST_SUITE_P(
    Cli, SameWire,
    ::testing::Values(Case{"upload", "", Flow::Upload, 2 + 260 + 4},
                      Case{"upload_block_unanswered", "noreply-block:5", Flow::Upload, 2 + 6},
                      Case{"upload_check_mismatch", "badcheck", Flow::Upload, 2 + 260 + 1},
                      Case{"upload_no_answer_after_record", "noreply-vers:2", Flow::Upload,
                           2 + 260 + 3},
                      Case{"silent_device", "silence", Flow::Upload, 2},
                      Case{"cancel", "", Flow::Cancel, 5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qrt::test

int main(int argc, char** argv) {
    // Offscreen also while the tests are only being listed at build time.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qrt::InstallFontSubstitutes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
