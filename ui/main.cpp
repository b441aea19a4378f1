// The loader program: the window on the real device, or with --simulate on the built-in
// simulated device.
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QEvent>
#include <chrono>
#include <cstdio>

#include "app/device_link.h"
#include "app/program_options.h"
#include "loader/qt_event_pump.h"
#include "sim/fault_plan.h"
#include "ui/tform1.h"

namespace {

int PrintAndExit(const QString& text, int code) {
    std::fputs(qPrintable(text), code == 0 ? stdout : stderr);
    return code;
}

// With QRT_REPORT_FIRST_PAINT set, the window's first paint writes one line
// "first-paint-steady-ms <steady-clock ms>" to standard error, so a benchmark can time the start
// from outside. Without the variable nothing is installed.
class FirstPaintReport final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const std::chrono::duration<double, std::milli> now =
                std::chrono::steady_clock::now().time_since_epoch();
            std::fprintf(stderr, "first-paint-steady-ms %.3f\n", now.count());
            std::fflush(stderr);
            watched->removeEventFilter(this);
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Options are read before the window system is touched, so --help and --version work
    // without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const qrt::Release& release = qrt::CarriedRelease();
    QCommandLineParser parser;
    QString description =
        "QRT USB Interface loader: writes the carried firmware into a QRT USB Interface device.\n"
        "Without options it looks for the real device through the FTDI D2XX driver library.";
    if (release.IsDemo()) description += "\n\n" + qrt::DemoHelpNotice(release);
    parser.setApplicationDescription(description);
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    const QCommandLineOption version({"v", "version"}, "Show the program and firmware versions.");
    parser.addOption(help);
    parser.addOption(version);
    qrt::AddLinkOptions(parser);
    if (!parser.parse(qrt::NormaliseArguments(arguments))) {
        return PrintAndExit(parser.errorText() + "\n", 1);
    }
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        text.replace("<executable_name>", "qrt-loader");
        text += "\n" + qrt::DriverInUseLine(parser, release) + "\n";
        text += "\n" + QString::fromStdString(qrt::sim::FaultPlan::Help()) + "\n";
        return PrintAndExit(text, 0);
    }
    QString optionError;
    if (!qrt::CheckLinkOptions(parser, &optionError)) return PrintAndExit(optionError + "\n", 1);
    if (parser.isSet(version)) {
        return PrintAndExit(qrt::VersionLine("qrt-loader", release) + "\n", 0);
    }
    if (!parser.positionalArguments().isEmpty()) {
        return PrintAndExit("qrt-loader takes no arguments; see --help.\n", 1);
    }

    qrt::DeviceLink device(qrt::ReadLinkOptions(parser), release);
    if (device.Refused()) {
        // Decided before anything is loaded or opened; the window says it once more, in a box.
        std::fprintf(stderr, "qrt-loader: %s\n", qrt::DeviceLink::kDemoRefusal);
    } else {
        std::string error;
        if (!device.Open(&error)) return PrintAndExit(QString::fromStdString(error) + "\n", 1);
        if (!device.DriverProblem().empty()) {
            std::fprintf(stderr, "%s\n", device.DriverProblem().c_str());
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("qrt-loader");
    QApplication::setApplicationVersion(QRT_PROGRAM_VERSION);
    QApplication::setWindowIcon(QIcon(":/icons/qrt-loader.png"));
    qrt::InstallFontSubstitutes();

    qrt::QtEventPump pump;
    qrt::TForm1 form([&] { return device.CreateThread(); }, qrt::SystemPacer(), pump, release);
    form.SetAccessProblem([&device] { return device.AccessProblem(); });
    if (device.Refused()) form.SetRefusal(qrt::DeviceLink::kDemoRefusal);
    form.FormCreate();
    FirstPaintReport firstPaint;
    if (qEnvironmentVariableIsSet("QRT_REPORT_FIRST_PAINT")) form.installEventFilter(&firstPaint);
    form.show();
    const int code = app.exec();
    device.Stop(std::chrono::milliseconds(2000));
    return code;
}
