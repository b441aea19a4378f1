// Serial numbers and descriptions are what a device sends, so any bytes: one table of hostile
// strings (escape sequences, a newline with a fake table row, a carriage return, bytes outside
// UTF-8, C1, a backslash, 255 bytes, an empty one, duplicates) through list, the upload --all
// table, bars, progress lines and JSON events, the station's lines, the -v lines of both
// programs and the --log line, served by the in-process devices, the drop-in vendor library and
// the USB-level chip model under libftdi1. Nothing reaches an output raw, every device string is
// shown in its visible form, JSON parses and keeps distinct serial numbers distinct, and
// --serial picks a device by its bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <map>
#include <set>
#include <thread>

#include "tests/cli/cli_runner.h"

namespace qrt::test {
namespace {

// A device string as the device sends it and as the programs must show it.
struct Hostile {
    const char* what;
    std::string raw;
    std::string shown;
};

const std::string kLong = std::string(127, '\x1b') + std::string(128, 'L');
std::string LongShown() {
    std::string shown;
    for (int i = 0; i < 127; ++i) shown += "\\x1b";
    return shown + std::string(128, 'L');
}

// Serial numbers of QRT USB Interfaces: each one distinct, every one a device the programs can
// open by it.
const std::vector<Hostile>& Serials() {
    static const std::vector<Hostile> serials = {
        {"retitles the terminal", "Q\x1b]0;owned\x07", "Q\\x1b]0;owned\\x07"},
        {"clears the screen", "Q\x1b[2J\x1b[H", "Q\\x1b[2J\\x1b[H"},
        {"a newline and a fake row", "Q1\nQRT00009        0x9       2.3     2.10    ok",
         "Q1\\x0aQRT00009        0x9       2.3     2.10    ok"},
        {"a carriage return", "Q2\rok", "Q2\\x0dok"},
        {"a byte outside UTF-8", "Q\xff", "Q\\xff"},
        {"another byte outside UTF-8", "Q\xfe", "Q\\xfe"},
        {"TAB, DEL and C1's CSI", "Q\t\x7f\xc2\x9b", "Q\\x09\\x7f\\xc2\\x9b"},
        {"the text of an escape", "a\\x41", "a\\\\x41"},
        {"what that escape stands for", "aA", "aA"},
        {"well-formed UTF-8", "Q\xd0\x96", "Q\xd0\x96"},
        {"255 bytes", kLong, LongShown()},
    };
    return serials;
}

// How a serial number is written for --simulate-device and QRT_SIM_DEVICES: the shown form,
// with the space escaped too.
QString Spelling(const std::string& shown) {
    QString spelling = QString::fromStdString(shown);
    spelling.replace(" ", "\\x20");
    return spelling;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Every byte a printable character of well-formed UTF-8, or the newline that ends a line.
::testing::AssertionResult Visible(const QByteArray& bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const bool c1 = byte == 0xC2 && i + 1 < bytes.size() &&
                        static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(bytes[i + 1]) <= 0x9F;
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) {
            return ::testing::AssertionFailure()
                   << "raw byte 0x" << std::hex << int(byte) << " at " << std::dec << i << " in:\n"
                   << bytes.mid(std::max<qsizetype>(0, i - 40), 80).toStdString();
        }
    }
    if (QString::fromUtf8(bytes).toUtf8() != bytes) {
        return ::testing::AssertionFailure() << "not UTF-8:\n" << bytes.toStdString();
    }
    return ::testing::AssertionSuccess();
}

QList<QByteArray> Lines(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

// The in-process devices of the table (and an empty serial number, which is left alone).
QStringList SimulatedDevices(const QString& plan = {}) {
    QStringList arguments;
    for (const Hostile& h : Serials()) {
        arguments << "--simulate-device" << Spelling(h.shown) + (plan.isEmpty() ? "" : "=" + plan);
    }
    return arguments << "--simulate-device"
                     << "\"\"";
}

std::set<std::string> ShownSerials() {
    std::set<std::string> shown;
    for (const Hostile& h : Serials()) shown.insert(h.shown);
    return shown;
}

// The description of another chip, for the listing: a new line with a fake row after it.
const Hostile kDescription{"a description with a fake row", "Evil\x1b]0;t\x07\nQRT00009 ok",
                           "Evil\\x1b]0;t\\x07\\x0aQRT00009 ok"};

TEST(DeviceStrings, ListShowsEachStringVisiblyOnOneLineAndJsonKeepsItWhole) {
    const QStringList devices = SimulatedDevices()
                                << "--simulate-device"
                                << "OTHER=description:" + Spelling(kDescription.shown);
    CliResult r = RunCli(QStringList{"list"} + devices);
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0) << r.ErrText().toStdString();
    EXPECT_TRUE(Visible(r.out));
    EXPECT_TRUE(Visible(r.err));
    const QList<QByteArray> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(Serials().size()) + 2) << r.out.toStdString();
    for (std::size_t i = 0; i < Serials().size(); ++i) {
        const Hostile& h = Serials()[i];
        const QString line = QString::fromUtf8(lines[static_cast<qsizetype>(i)]);
        EXPECT_TRUE(line.startsWith(Q(h.shown) + " ")) << h.what << ": " << line.toStdString();
        EXPECT_TRUE(line.contains(" QRT ")) << h.what;
        // Short serial numbers keep the columns: the description starts at column 16.
        if (QString::fromStdString(h.shown).size() < 16) {
            EXPECT_EQ(line.mid(16, 20), "\"QRT USB Interface\" ") << h.what;
        }
    }
    EXPECT_TRUE(lines[static_cast<qsizetype>(Serials().size())].startsWith("-  ")) << "empty";
    const QString other = QString::fromUtf8(lines.back());
    EXPECT_TRUE(other.startsWith("OTHER           \"" + Q(kDescription.shown) + "\" "))
        << other.toStdString();
    EXPECT_TRUE(other.contains(" other ")) << other.toStdString();

    r = RunCli(QStringList{"list", "--json"} + devices);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Visible(r.out));
    std::set<QString> serials;
    const QList<QByteArray> events = Lines(r.out);
    ASSERT_EQ(events.size(), static_cast<qsizetype>(Serials().size()) + 2);
    for (std::size_t i = 0; i < Serials().size(); ++i) {
        const QJsonObject event = JsonLine(events[static_cast<qsizetype>(i)]);
        EXPECT_EQ(event["serial"].toString(), Q(Serials()[i].shown)) << Serials()[i].what;
        serials.insert(event["serial"].toString());
    }
    EXPECT_EQ(serials.size(), Serials().size());  // none became another's text
    EXPECT_EQ(JsonLine(events[static_cast<qsizetype>(Serials().size())])["serial"].toString(), "");
    EXPECT_EQ(JsonLine(events.back())["description"].toString(), Q(kDescription.shown));
    EXPECT_FALSE(JsonLine(events.back())["qrt"].toBool());
}

// The vendor library hands out serial numbers and descriptions in 16- and 64-byte buffers, which
// the drop-in fills as it does: what fits, NUL-terminated. USB string descriptors carry at most
// 126 characters, and libusb reads them as ASCII, a character beyond it as '?'.
TEST(DeviceStrings, ThroughTheDropInAndLibftdi1TheListingShowsWhatTheDriverGave) {
    const QString devices = "Q\\x1b]0;owned\\x07 " + Spelling(LongShown()) + " Q\\xff Q\\xfe" +
                            " OTHER=description:" + Spelling(kDescription.shown);
    CliRun run;
    run.arguments = {"list", "--driver", "d2xx"};
    run.build = Build::Firmware;
    run.dropIn = true;
    run.extra = Env({{"QRT_SIM_DEVICES", devices}});
    CliResult r = RunCli(run);
    EXPECT_EQ(r.exitCode, 0) << r.ErrText().toStdString();
    EXPECT_TRUE(Visible(r.out));
    QList<QByteArray> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 5) << r.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("Q\\x1b]0;owned\\x07 ")) << lines[0].toStdString();
    std::string fifteen;
    for (int i = 0; i < 15; ++i) fifteen += "\\x1b";
    EXPECT_TRUE(lines[1].startsWith(QByteArray::fromStdString(fifteen + " ")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("Q\\xff ")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("Q\\xfe ")) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].contains("\"" + QByteArray::fromStdString(kDescription.shown) + "\""))
        << lines[4].toStdString();

    run.usbModel = true;
    run.dropIn = false;
    run.arguments = {"list", "--driver", "libftdi", "--json"};
    r = RunCli(run);
    EXPECT_EQ(r.exitCode, 0) << r.ErrText().toStdString();
    EXPECT_TRUE(Visible(r.out));
    lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 5) << r.out.toStdString();
    std::string cut;
    for (int i = 0; i < 126; ++i) cut += "\\x1b";
    const std::vector<std::string> expected = {"Q\\x1b]0;owned\\x07", cut, "Q?", "Q?", "OTHER"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(JsonLine(lines[static_cast<qsizetype>(i)])["serial"].toString(), Q(expected[i]));
    }
    EXPECT_EQ(JsonLine(lines[4])["description"].toString(), Q(kDescription.shown));
}

// upload --all over every device of the table, not on a terminal, with -v and a log: the table,
// the tagged progress lines, the link's log lines and the log's lines.
TEST(DeviceStrings, UploadAllTableProgressVerboseLinesAndLogShowEverySerialVisibly) {
    const QString log = ScratchDir("strings_all") + "/uploads.log";
    const CliResult r = RunCli(QStringList{"upload", "--all", "-v", "--log", log, "--wait", "0.3"} +
                               SimulatedDevices());
    ASSERT_FALSE(r.crashed);
    // The device without a serial number is left alone.
    EXPECT_EQ(r.exitCode, 13) << r.ErrText().toStdString();
    EXPECT_TRUE(Visible(r.out));
    EXPECT_TRUE(Visible(r.err));
    const QList<QByteArray> table = Lines(r.out);
    ASSERT_EQ(table.size(), static_cast<qsizetype>(Serials().size()) + 1) << r.out.toStdString();
    const QString err = r.ErrText();
    for (const Hostile& h : Serials()) {
        const QString shown = Q(h.shown);
        int rows = 0;
        for (const QByteArray& row : table) {
            const QString text = QString::fromUtf8(row);
            if (!text.startsWith(shown + " ")) continue;
            ++rows;
            const QStringList cells = text.mid(shown.size()).split(' ', Qt::SkipEmptyParts);
            ASSERT_GE(cells.size(), 6) << text.toStdString();
            EXPECT_EQ(cells[3], "ok") << h.what;
            EXPECT_EQ(cells[4], "0") << h.what;
            if (shown.size() < 16) {
                EXPECT_EQ(text.mid(16, 2), "0x") << h.what << " keeps the columns";
            }
        }
        EXPECT_EQ(rows, 1) << h.what;
        EXPECT_TRUE(err.contains("[" + shown + "] uploading\n")) << h.what;
        EXPECT_TRUE(err.contains("[" + shown + "] [##############################] 260/260"))
            << h.what;
        EXPECT_TRUE(err.contains("qrt.link: opened \"QRT USB Interface\" " + shown + ", "))
            << h.what;
        EXPECT_TRUE(err.contains("qrt.link: closed the device " + shown + ": ")) << h.what;
    }
    EXPECT_TRUE(err.contains("is left alone: its serial number cannot be read"))
        << err.toStdString();

    std::set<std::string> logged;
    for (const QString& line : ReadLines(log)) {
        EXPECT_TRUE(Visible(line.toUtf8()));
        const QJsonObject record = JsonLine(line.toUtf8());
        EXPECT_EQ(record["exit"].toInt(), 0);
        logged.insert(record["serial"].toString().toStdString());
    }
    EXPECT_EQ(logged, ShownSerials());
}

TEST(DeviceStrings, UploadAllJsonEventsKeepEverySerialWholeAndDistinct) {
    const CliResult r = RunCli(QStringList{"upload", "--all", "--json", "--wait", "0.3"} +
                               SimulatedDevices("noreply-block:1"));
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 13);
    EXPECT_TRUE(Visible(r.out));
    EXPECT_TRUE(Visible(r.err));
    std::map<std::string, int> results;
    std::set<std::string> tagged;
    QJsonObject summary;
    bool warned = false;
    for (const QByteArray& line : Lines(r.out)) {
        const QJsonObject event = JsonLine(line);
        const QString kind = event["event"].toString();
        if (kind == "summary") summary = event;
        if (kind == "warning") warned = event["text"].toString().contains("cannot be read");
        if (kind == "summary" || kind == "warning") continue;
        tagged.insert(event["serial"].toString().toStdString());
        if (kind == "result")
            results[event["serial"].toString().toStdString()] = event["exit"].toInt();
    }
    EXPECT_TRUE(warned);
    EXPECT_EQ(tagged, ShownSerials());
    ASSERT_EQ(results.size(), Serials().size());
    for (const auto& [serial, code] : results) EXPECT_EQ(code, 4) << serial;
    std::set<std::string> summarised;
    for (const QJsonValue& device : summary["devices"].toArray()) {
        summarised.insert(device.toObject()["serial"].toString().toStdString());
    }
    EXPECT_EQ(summarised, ShownSerials());
    // The human lines on standard error name each device visibly too.
    for (const Hostile& h : Serials()) {
        EXPECT_TRUE(r.ErrText().contains("[" + Q(h.shown) + "] message: Time out\n")) << h.what;
    }
}

// On a terminal each device has a bar; the only escape sequences are the bars' own redraw.
TEST(DeviceStrings, TheBarsOnATerminalShowEachSerialVisibly) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    QByteArray screen;
    std::thread reader([&] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            screen.append(buffer, n);
        }
    });
    CliRun run;
    run.arguments = {"upload",
                     "--all",
                     "--simulate-device",
                     Spelling(Serials()[0].shown),
                     "--simulate-device",
                     Spelling(Serials()[2].shown) + "=noreply-block:40"};
    run.childSetup = [slave] { dup2(slave, STDERR_FILENO); };
    run.afterStart = [slave] { close(slave); };
    const CliResult r = RunCli(run);
    reader.join();
    close(master);
    EXPECT_EQ(r.exitCode, 13);
    static const QRegularExpression redraw("\x1b\\[[0-9]+A\r\x1b\\[J");
    const QString text = QString::fromUtf8(screen).remove(redraw);
    EXPECT_TRUE(Visible(text.toUtf8()));
    EXPECT_TRUE(text.contains("\n" + Q(Serials()[0].shown) + " [#")) << text.toStdString();
    // This serial number is long: its line keeps the counts and gives up the bar's cells.
    EXPECT_TRUE(text.contains(QRegularExpression(
        "\n" + QRegularExpression::escape(Q(Serials()[2].shown)) + " +\\d+/260 ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains("[" + Q(Serials()[2].shown) + "] message: Time out\n"));
    EXPECT_TRUE(Visible(r.out));
}

TEST(DeviceStrings, StationLinesShowEverySerialVisibly) {
    const QString log = ScratchDir("strings_station") + "/uploads.log";
    QProcess station;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", "C.UTF-8");
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("LANGUAGE", "");
    station.setProcessEnvironment(env);
    station.start(CliPath(Build::Demo),
                  QStringList{"station", "-v", "--log", log} + SimulatedDevices());
    ASSERT_TRUE(station.waitForStarted(10000));
    QElapsedTimer timer;
    timer.start();
    while (ReadLines(log).size() < static_cast<qsizetype>(Serials().size()) &&
           timer.elapsed() < 60000 && station.state() == QProcess::Running) {
        QThread::msleep(20);
    }
    ASSERT_EQ(ReadLines(log).size(), static_cast<qsizetype>(Serials().size()));
    ASSERT_EQ(kill(static_cast<pid_t>(station.processId()), SIGINT), 0);
    ASSERT_TRUE(station.waitForFinished(30000));
    EXPECT_EQ(station.exitCode(), 0);
    const QByteArray out = station.readAllStandardOutput();
    const QByteArray err = station.readAllStandardError();
    EXPECT_TRUE(Visible(out));
    EXPECT_TRUE(Visible(err));
    const QList<QByteArray> lines = Lines(out);
    // One line per upload and the session's totals.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(Serials().size()) + 1) << out.toStdString();
    for (const Hostile& h : Serials()) {
        int found = 0;
        for (const QByteArray& line : lines) {
            const QString text = QString::fromUtf8(line);
            if (!text.startsWith(Q(h.shown) + " ")) continue;
            ++found;
            EXPECT_TRUE(text.contains(" 2.3 -> 2.10 ") && text.contains(" ok ")) << h.what;
        }
        EXPECT_EQ(found, 1) << h.what;
        EXPECT_TRUE(QString::fromUtf8(err).contains("closed the device " + Q(h.shown) + ": "))
            << h.what;
    }
    // Said once while the device stays attached.
    EXPECT_EQ(QString::fromUtf8(err).count("its serial number cannot be read"), 1)
        << err.toStdString();
}

TEST(DeviceStrings, TheWindowsVerboseLinesShowTheSerialVisibly) {
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LANG", "C.UTF-8");
    env.insert("LC_ALL", "C.UTF-8");
    window.setProcessEnvironment(env);
    const Hostile& h = Serials()[0];
    window.start(WindowPath(Build::Demo),
                 {"-v", "--serial", Q(h.shown), "--simulate-device", Spelling(h.shown),
                  "--simulate-device", Spelling(Serials()[1].shown)});
    ASSERT_TRUE(window.waitForStarted(10000));
    QByteArray err;
    QElapsedTimer timer;
    timer.start();
    while (!err.contains("opened") && timer.elapsed() < 30000 &&
           window.state() == QProcess::Running) {
        window.waitForReadyRead(100);
        err += window.readAllStandardError();
    }
    window.kill();
    window.waitForFinished(5000);
    err += window.readAllStandardError();
    EXPECT_TRUE(Visible(err));
    EXPECT_TRUE(err.contains("qrt.link: opened \"QRT USB Interface\" " +
                             QByteArray::fromStdString(h.shown) + ", "))
        << err.toStdString();
}

// --serial names a device by its bytes, given as list shows them or as they are; a value that
// reads both ways is the shown form.
TEST(DeviceStrings, SerialPicksTheDeviceByItsBytes) {
    const QString wire = ScratchDir("strings_serial") + "/wire.log";
    const auto info = [&](const QStringList& arguments, const QString& program = {}) {
        QFile::remove(wire);
        CliRun run;
        run.arguments = arguments;
        run.program = program;
        run.build = Build::Firmware;
        run.dropIn = true;
        run.extra = Env({{"QRT_SIM_DEVICES", "Q\\xff Q\\xfe aA a\\\\x41"}, {"QRT_SIM_LOG", wire}});
        return RunCli(run);
    };
    // The wire log's lines begin with the device's serial number as it is shown.
    const auto served = [&] {
        std::set<QString> serials;
        for (const QString& line : ReadLines(wire)) serials.insert(line.section(' ', 0, 0));
        return serials;
    };
    // The raw byte 0xFE in the argument, put there by the shell.
    CliResult r =
        info({"-c", "exec \"$0\" info --serial \"$(printf 'Q\\376')\"", CliPath(Build::Firmware)},
             "/bin/sh");
    EXPECT_EQ(r.exitCode, 0) << r.ErrText().toStdString();
    EXPECT_EQ(served(), std::set<QString>{"Q\\xfe"});
    struct Case {
        const char* argument;
        const char* device;
    };
    for (const Case& c : {Case{"Q\\xff", "Q\\xff"}, Case{"Q\\xFE", "Q\\xfe"}, Case{"a\\x41", "aA"},
                          Case{"a\\\\x41", "a\\\\x41"}}) {
        r = info({"info", "--serial", c.argument});
        EXPECT_EQ(r.exitCode, 0) << c.argument << ": " << r.ErrText().toStdString();
        EXPECT_EQ(served(), std::set<QString>{c.device}) << c.argument;
    }
    r = info({"info", "--serial", "Q\\xfd", "--json"});
    EXPECT_EQ(r.exitCode, 12);
    EXPECT_TRUE(Visible(r.err));
    EXPECT_TRUE(Visible(r.out));
    EXPECT_TRUE(
        r.ErrText().contains("\"Q\\xfd\" is attached; those attached have Q\\xff, Q\\xfe, "
                             "aA and a\\\\x41 (see"))
        << r.ErrText().toStdString();
    EXPECT_TRUE(JsonLine(Lines(r.out).back())["error"].toString().contains("Q\\xff, Q\\xfe, aA"));
    EXPECT_TRUE(served().empty());
}

// Devices that cannot be told apart are left alone, named visibly: a shared serial number, an
// empty one, one holding a NUL (which a driver would take as the part before it), and two
// serial numbers that libusb's ASCII reading makes the same.
TEST(DeviceStrings, DevicesThatCannotBeOpenedByTheirSerialAreLeftAloneAndNamedVisibly) {
    CliRun run;
    run.arguments = {"upload", "--all", "--driver", "d2xx"};
    run.build = Build::Firmware;
    run.dropIn = true;
    run.extra = Env({{"QRT_SIM_DEVICES", "Q\\x1bD Q\\x1bD \"\""}});
    CliResult r = RunCli(run);
    EXPECT_EQ(r.exitCode, 13) << r.ErrText().toStdString();
    EXPECT_TRUE(Visible(r.err));
    EXPECT_EQ(r.ErrText().count("another attached device has its serial number Q\\x1bD, so"), 2)
        << r.ErrText().toStdString();
    EXPECT_EQ(r.ErrText().count("its serial number cannot be read"), 1);
    EXPECT_TRUE(r.out.isEmpty());

    // In-process: "Q" is flashed once, the device whose serial number is "Q", NUL, "X" never.
    r = RunCli({"upload", "--all", "-q", "--json", "--simulate-device", "Q", "--simulate-device",
                "Q\\x00X"});
    EXPECT_EQ(r.exitCode, 13);
    EXPECT_TRUE(Visible(r.out));
    int results = 0;
    for (const QByteArray& line : Lines(r.out)) {
        const QJsonObject event = JsonLine(line);
        if (event["event"].toString() == "result") {
            ++results;
            EXPECT_EQ(event["serial"].toString(), "Q");
        }
        if (event["event"].toString() == "warning") {
            EXPECT_TRUE(event["text"].toString().contains("Q\\x00X holds a NUL byte"));
        }
    }
    EXPECT_EQ(results, 1);

    // libftdi1 on the USB-level chip: both bytes outside ASCII read as '?'.
    run.dropIn = false;
    run.usbModel = true;
    run.arguments = {"upload", "--all", "--driver", "libftdi", "-q"};
    run.extra = Env({{"QRT_SIM_DEVICES", "U\\x1b]0;x\\x07 U\\xff U\\xfe"}});
    r = RunCli(run);
    EXPECT_EQ(r.exitCode, 13) << r.ErrText().toStdString();
    EXPECT_TRUE(Visible(r.out));
    EXPECT_TRUE(Visible(r.err));
    EXPECT_EQ(r.ErrText().count("another attached device has its serial number U?, so"), 2)
        << r.ErrText().toStdString();
    const QList<QByteArray> table = Lines(r.out);
    ASSERT_EQ(table.size(), 2) << r.out.toStdString();
    EXPECT_TRUE(table[1].startsWith("U\\x1b]0;x\\x07   200-1 ")) << table[1].toStdString();
    EXPECT_TRUE(table[1].contains(" ok ")) << table[1].toStdString();
}

}  // namespace
}  // namespace qrt::test
