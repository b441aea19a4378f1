// The command line with several devices attached (the drop-in's QRT_SIM_DEVICES, the USB-level
// chip model, the in-process --simulate-device): list, --serial, upload --all with its table,
// JSON and log, a log that cannot be opened, the demonstration build's refusal, and the station
// with devices that come late, leave mid-upload and come back, stay plugged in, and Ctrl+C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <map>
#include <thread>

#include "loader/protocol.h"
#include "tests/cli/cli_runner.h"
#include "tests/programs/test_release.h"

namespace qrt::test {
namespace {

constexpr int kBlocks = 260;

// Every line of a log written by the program, each parsed on its own.
std::vector<QJsonObject> LogRecords(const QString& path) {
    std::vector<QJsonObject> records;
    for (const QString& line : ReadLines(path)) records.push_back(JsonLine(line.toUtf8()));
    return records;
}

// The wire log's lines of one device (each starts with its serial number), without it.
QStringList WireOf(const QString& wireLog, const QString& serial) {
    QStringList lines;
    for (const QString& line : ReadLines(wireLog)) {
        if (line.startsWith(serial + " ")) lines << line.mid(serial.size() + 1);
    }
    return lines;
}

int CountStarting(const QStringList& lines, const QString& start) {
    int n = 0;
    for (const QString& line : lines) n += line.startsWith(start) ? 1 : 0;
    return n;
}

// The SHA-256 of the carried image: the bytes the device's memory holds after a whole upload,
// as the simulated device's wire log shows them block by block.
QString ImageSha256FromWire(const QStringList& wire) {
    QByteArray image;
    for (const QString& line : wire) {
        if (!line.startsWith("WriteMem")) continue;
        // "WriteMem 0x0040 64 | <payload>": the block's bytes follow the request's header.
        const QStringList bytes = line.section(" | ", 1).split(' ', Qt::SkipEmptyParts);
        for (int i = static_cast<int>(protocol::kBlockHeader); i < bytes.size(); ++i) {
            image.append(static_cast<char>(bytes[i].toUInt(nullptr, 16)));
        }
    }
    return QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
}

CliResult RunThroughDropIn(const QStringList& arguments, const QString& devices,
                           const QString& wireLog, int timeoutMs = 60000) {
    CliRun run;
    run.arguments = arguments;
    run.build = Build::Firmware;
    run.dropIn = true;
    run.extra = Env({{"QRT_SIM_DEVICES", devices}, {"QRT_SIM_LOG", wireLog}});
    run.timeoutMs = timeoutMs;
    return RunCli(run);
}

TEST(ManyDevices, ListShowsEveryFtdiDeviceThroughEachBackEnd) {
    const QString dir = ScratchDir("many_list");
    // The drop-in: two QRT devices and another chip beside the second.
    CliResult r =
        RunThroughDropIn({"list", "--driver", "d2xx"}, "L1 L2=other-device", dir + "/wire.log");
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0) << r.ErrText().toStdString();
    const QList<QByteArray> lines = r.OutLines();
    ASSERT_EQ(lines.size(), 3) << r.OutText().toStdString();
    EXPECT_TRUE(lines[0].startsWith("L1 ") && lines[0].contains("\"QRT USB Interface\"") &&
                lines[0].contains(" QRT ") && lines[0].endsWith("may open"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("L2 ") && lines[1].contains("0x2")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains("\"FT232R USB UART\"") && lines[2].contains(" other "))
        << lines[2].toStdString();
    // Listing touches no device: nothing reached either loader.
    EXPECT_TRUE(ReadLines(dir + "/wire.log").isEmpty());

    r = RunThroughDropIn({"list", "--driver", "d2xx", "--json"}, "L1 L2", dir + "/wire.log");
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.OutLines().size(), 2);
    const QJsonObject second = JsonLine(r.OutLines()[1]);
    EXPECT_EQ(second["event"].toString(), "device");
    EXPECT_EQ(second["serial"].toString(), "L2");
    EXPECT_EQ(second["description"].toString(), "QRT USB Interface");
    EXPECT_TRUE(second["qrt"].toBool());
    EXPECT_TRUE(second["mayOpen"].toBool());

    // The real libftdi1 over the USB-level chip model: its serial string and bus path.
    CliRun usb;
    usb.arguments = {"list", "--driver", "libftdi"};
    usb.build = Build::Firmware;
    usb.usbModel = true;
    r = RunCli(usb);
    EXPECT_EQ(r.exitCode, 0) << r.ErrText().toStdString();
    ASSERT_EQ(r.OutLines().size(), 1) << r.OutText().toStdString();
    EXPECT_TRUE(r.OutLines()[0].startsWith("QRT00001 ") && r.OutLines()[0].contains("200-1"))
        << r.OutText().toStdString();
    // Several chips on the modelled bus, each with its device's serial number.
    usb.extra = Env({{"QRT_SIM_DEVICES", "U1 U2=other-device"}});
    r = RunCli(usb);
    EXPECT_EQ(r.exitCode, 0) << r.ErrText().toStdString();
    ASSERT_EQ(r.OutLines().size(), 3) << r.OutText().toStdString();
    EXPECT_TRUE(r.OutLines()[0].startsWith("U1 ") && r.OutLines()[0].contains("200-1"));
    EXPECT_TRUE(r.OutLines()[1].startsWith("U2 ") && r.OutLines()[1].contains("200-2"));
    EXPECT_TRUE(r.OutLines()[2].contains(" other "));
    // Without access: the device is listed as refused, and the fix is given once.
    usb.extra = Env({{"QRT_USB_ACCESS", "denied"}});
    r = RunCli(usb);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.OutText().contains("no access")) << r.OutText().toStdString();
    EXPECT_EQ(r.ErrText().count("may not open it"), 1) << r.ErrText().toStdString();
}

TEST(ManyDevices, ALibraryWithoutTheListingCallsIsItsOwnExitCode) {
    // The link tests' stand-in for the vendor library has every call the single-device path
    // makes but not the listing's.
    for (const QStringList& arguments :
         {QStringList{"list"}, QStringList{"upload", "--all"}, QStringList{"station"},
          QStringList{"info", "--serial", "X1"}}) {
        CliRun run;
        run.arguments = arguments + QStringList{"--driver", "d2xx"};
        run.build = Build::Firmware;
        run.extra = Env({{"LD_LIBRARY_PATH", QStringLiteral(QRT_D2XX_FIXTURE_DIR)}});
        const CliResult r = RunCli(run);
        EXPECT_EQ(r.exitCode, 14) << arguments.join(' ').toStdString() << ": "
                                  << r.ErrText().toStdString();
        EXPECT_TRUE(r.ErrText().contains("cannot list the attached devices"))
            << r.ErrText().toStdString();
    }
}

TEST(ManyDevices, SerialOpensThatDeviceAloneAndAnUnknownOneListsTheAttached) {
    const QString dir = ScratchDir("many_serial");
    const QString wire = dir + "/wire.log";
    CliResult r = RunThroughDropIn({"info", "--serial", "S2"}, "S1 S2 S3", wire);
    EXPECT_EQ(r.exitCode, 0) << r.ErrText().toStdString();
    EXPECT_TRUE(WireOf(wire, "S1").isEmpty());
    EXPECT_TRUE(WireOf(wire, "S3").isEmpty());
    const QStringList s2 = WireOf(wire, "S2");
    ASSERT_FALSE(s2.isEmpty());
    EXPECT_TRUE(s2.front().startsWith("Greeting"));
    EXPECT_TRUE(s2.back().startsWith("Reset"));

    QFile::remove(wire);
    r = RunThroughDropIn({"upload", "--serial", "S9", "--json"}, "S1 S2", wire);
    EXPECT_EQ(r.exitCode, 12);
    EXPECT_TRUE(r.ErrText().contains(
        "No QRT USB Interface with the serial number \"S9\" is attached; those attached have S1 "
        "and S2"))
        << r.ErrText().toStdString();
    ASSERT_FALSE(r.OutLines().isEmpty());
    EXPECT_EQ(JsonLine(r.OutLines().back())["exit"].toInt(), 12);
    EXPECT_TRUE(ReadLines(wire).isEmpty());

    // Through libftdi1 over the USB-level model: opened by description and serial number.
    QFile::remove(wire);
    CliRun usb;
    usb.arguments = {"info", "--serial", "S2", "--driver", "libftdi"};
    usb.build = Build::Firmware;
    usb.usbModel = true;
    usb.extra = Env({{"QRT_SIM_DEVICES", "S1 S2"}, {"QRT_SIM_LOG", wire}});
    r = RunCli(usb);
    EXPECT_EQ(r.exitCode, 0) << r.ErrText().toStdString();
    EXPECT_TRUE(WireOf(wire, "S1").isEmpty());
    EXPECT_FALSE(WireOf(wire, "S2").isEmpty());

    // A serial number of another chip is no QRT USB Interface either.
    r = RunThroughDropIn({"info", "--serial", "A10K7Q2X"}, "S1=other-device", wire);
    EXPECT_EQ(r.exitCode, 12) << r.ErrText().toStdString();
}

// Without --serial, info and upload take a device only when it is the one QRT USB Interface
// attached: with several they send nothing and say which are there; with one they name it.
TEST(ManyDevices, InfoAndUploadWithoutASerialNumberRefuseSeveralDevicesAndNameTheOne) {
    const QString dir = ScratchDir("many_choice");
    const QString wire = dir + "/wire.log";
    for (const QStringList& arguments : {QStringList{"info"}, QStringList{"upload", "--json"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QFile::remove(wire);
        const CliResult r =
            RunThroughDropIn(arguments + QStringList{"--wait", "0.2"}, "R1 R2=other-device", wire);
        EXPECT_EQ(r.exitCode, 12) << r.ErrText().toStdString();
        EXPECT_TRUE(r.ErrText().contains(
            "error: 2 QRT USB Interfaces are attached (R1 and R2), so nothing was sent to any of "
            "them: choose one with --serial (see qrt-loader-cli list), or use upload --all to "
            "upload to every one.\n"))
            << r.ErrText().toStdString();
        EXPECT_TRUE(ReadLines(wire).isEmpty());
        if (arguments.contains("--json")) {
            const QJsonObject result = JsonLine(r.OutLines().back());
            EXPECT_EQ(result["exit"].toInt(), 12);
            EXPECT_TRUE(result["serial"].isNull());
        }
    }
    // The same through the real libftdi1, each chip on the modelled bus.
    QFile::remove(wire);
    CliRun usb;
    usb.arguments = {"upload", "--driver", "libftdi", "--wait", "0.2"};
    usb.build = Build::Firmware;
    usb.usbModel = true;
    usb.extra = Env({{"QRT_SIM_DEVICES", "U1 U2"}, {"QRT_SIM_LOG", wire}});
    CliResult r = RunCli(usb);
    EXPECT_EQ(r.exitCode, 12) << r.ErrText().toStdString();
    EXPECT_TRUE(r.ErrText().contains("(U1 and U2)")) << r.ErrText().toStdString();
    EXPECT_TRUE(ReadLines(wire).isEmpty());
    // A demonstration build still refuses the driver first.
    r = RunCli({"info"}, Env({{"QRT_SIM_DEVICES", "R1 R2"}}), true, Build::Demo);
    EXPECT_EQ(r.exitCode, 9) << r.ErrText().toStdString();

    // One QRT USB Interface beside another chip: it is the one used, and every result says so.
    r = RunThroughDropIn({"info"}, "R1=other-device", wire);
    EXPECT_EQ(r.exitCode, 0) << r.ErrText().toStdString();
    EXPECT_TRUE(r.OutText().endsWith("The device R1 was left at version 2.3 and restarted.\n"))
        << r.OutText().toStdString();
    r = RunThroughDropIn({"info", "--json"}, "R1", wire);
    EXPECT_EQ(JsonLine(r.OutLines().back())["serial"].toString(), "R1");
    // A failure names it after its sentence.
    r = RunCli({"upload", "--simulate=noreply-block:2", "--wait", "0.2"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_TRUE(r.ErrText().endsWith("\ndevice: QRT00001\n")) << r.ErrText().toStdString();
}

// The several-device lines in English: a list of the attached serial numbers and the window's box
// texts after their device's tag translated, the JSON as written.
TEST(ManyDevices, EnglishLinesForPeopleJsonAsWritten) {
    CliRun unknown;
    unknown.arguments = {"info", "--serial",
                         "S9",   "--simulate-device",
                         "S1",   "--simulate-device",
                         "S2",   "--simulate-device",
                         "S3",   "--lang",
                         "en",   "--wait",
                         "0.2"};
    CliResult r = RunCli(unknown);
    EXPECT_EQ(r.exitCode, 12) << r.ErrText().toStdString();
    EXPECT_TRUE(r.ErrText().contains(
        "error: No QRT USB Interface with the serial number \"S9\" is attached; those attached "
        "have S1, S2 and S3 (see qrt-loader-cli list).\nstatus: NO DEVICE\n"))
        << r.ErrText().toStdString();

    CliRun all;
    all.arguments = {
        "upload", "--all", "--simulate-device", "D2=noreply-block:1", "--json", "--lang", "en",
        "--wait", "0.2"};
    r = RunCli(all);
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 13) << r.ErrText().toStdString();
    EXPECT_TRUE(r.ErrText().contains("[D2] message: Time out\n[D2] message: Write error\n"))
        << r.ErrText().toStdString();
    QStringList messages;
    QString error;
    for (const QByteArray& line : r.OutLines()) {
        const QJsonObject event = JsonLine(line);
        if (event["event"].toString() == "message") messages << event["text"].toString();
        if (event["event"].toString() == "result") error = event["error"].toString();
    }
    EXPECT_EQ(messages, (QStringList{"Time out", "Error Write"}));
    EXPECT_TRUE(error.startsWith("Block 1 of 260 (device address 0x0040) was not acknowledged"))
        << error.toStdString();
}

// Two devices, one of them failing at a block: the other finishes; every JSON line says which
// device it is about; the log has one correct line per device; exit code 13.
TEST(ManyDevices, UploadAllWithOneDeviceFaultedFinishesTheOthers) {
    const QString dir = ScratchDir("many_two");
    const QString wire = dir + "/wire.log", log = dir + "/uploads.log";
    // A line from an earlier run stays: the log is appended to.
    {
        QFile earlier(log);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("{\"earlier\":true}\n");
    }
    const CliResult r = RunThroughDropIn({"upload", "--all", "--json", "--log", log},
                                         "D1 D2=noreply-block:7", wire);
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 13) << r.ErrText().toStdString();

    std::map<QString, QJsonObject> results;
    QJsonObject summary;
    int blocksD1 = 0;
    for (const QByteArray& line : r.OutLines()) {
        const QJsonObject event = JsonLine(line);
        if (event["event"].toString() == "summary") {
            summary = event;
            continue;
        }
        EXPECT_TRUE(event["serial"].isString()) << line.toStdString();
        if (event["event"].toString() == "result") results[event["serial"].toString()] = event;
        if (event["event"].toString() == "block" && event["serial"].toString() == "D1") {
            ++blocksD1;
        }
    }
    EXPECT_EQ(blocksD1, kBlocks);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results["D1"]["exit"].toInt(), 0);
    EXPECT_EQ(results["D2"]["exit"].toInt(), 4);
    EXPECT_EQ(results["D2"]["failedBlock"].toInt(), 7);
    EXPECT_EQ(summary["exit"].toInt(), 13);
    EXPECT_EQ(summary["failed"].toInt(), 1);
    EXPECT_EQ(JsonLine(r.OutLines().back())["event"].toString(), "summary");

    // The failing device got nothing after its block; the other the whole flow.
    const QStringList d1 = WireOf(wire, "D1"), d2 = WireOf(wire, "D2");
    EXPECT_EQ(CountStarting(d1, "WriteMem"), kBlocks);
    EXPECT_EQ(CountStarting(d1, "Reset"), 1);
    EXPECT_EQ(CountStarting(d2, "WriteMem"), 8);
    EXPECT_EQ(CountStarting(d2, "Reset"), 0);

    const std::vector<QJsonObject> records = LogRecords(log);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(records[0]["earlier"].toBool());
    std::map<QString, QJsonObject> bySerial;
    for (std::size_t i = 1; i < records.size(); ++i)
        bySerial[records[i]["serial"].toString()] = records[i];
    ASSERT_EQ(bySerial.size(), 2u);
    const QJsonObject ok = bySerial["D1"], bad = bySerial["D2"];
    EXPECT_EQ(ok["result"].toString(), "ok");
    EXPECT_EQ(ok["exit"].toInt(), 0);
    EXPECT_EQ(ok["location"].toString(), "0x1");
    EXPECT_EQ(ok["loader"].toString(), "1.5");
    EXPECT_EQ(ok["before"].toString(), "2.3");
    EXPECT_EQ(ok["after"].toString(), firmware_release::kVersion);
    EXPECT_EQ(ok["carried"].toString(), firmware_release::kVersion);
    EXPECT_TRUE(ok["failedBlock"].isNull());
    EXPECT_GT(ok["durationMs"].toInt(), 0);
    EXPECT_TRUE(QDateTime::fromString(ok["time"].toString(), Qt::ISODateWithMs).isValid());
    EXPECT_EQ(ok["sha256"].toString(), ImageSha256FromWire(d1));
    EXPECT_EQ(bad["result"].toString(), "failed");
    EXPECT_EQ(bad["exit"].toInt(), 4);
    EXPECT_EQ(bad["failedBlock"].toInt(), 7);
    EXPECT_TRUE(bad["after"].isNull());
    EXPECT_EQ(bad["sha256"].toString(), ok["sha256"].toString());
}

// Eight devices on one bus, one failing: the table says which, with each device's code.
TEST(ManyDevices, UploadAllOfEightDevicesEndsWithATableOfThem) {
    const QString dir = ScratchDir("many_eight");
    const QString wire = dir + "/wire.log", log = dir + "/uploads.log";
    QStringList devices;
    for (int i = 1; i <= 8; ++i) {
        devices << (i == 5 ? QString("E%1=noreply-block:100").arg(i) : QString("E%1").arg(i));
    }
    const CliResult r =
        RunThroughDropIn({"upload", "--all", "--log", log}, devices.join(' '), wire);
    ASSERT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 13) << r.ErrText().toStdString();
    const QList<QByteArray> table = r.OutLines();
    ASSERT_EQ(table.size(), 9) << r.OutText().toStdString();
    EXPECT_TRUE(table[0].startsWith("serial") && table[0].contains("before") &&
                table[0].contains("after") && table[0].contains("exit"));
    for (int i = 1; i <= 8; ++i) {
        const QString row = QString::fromUtf8(table[i]);
        const QStringList cells = row.split(' ', Qt::SkipEmptyParts);
        ASSERT_GE(cells.size(), 6) << row.toStdString();
        const bool failing = cells[0] == "E5";
        EXPECT_EQ(cells[2], "2.3") << row.toStdString();
        EXPECT_EQ(cells[3], failing ? "-" : firmware_release::kVersion) << row.toStdString();
        EXPECT_EQ(cells[5], failing ? "4" : "0") << row.toStdString();
    }
    // Progress lines on standard error carry the serial number.
    EXPECT_TRUE(r.ErrText().contains("[E8] [")) << r.ErrText().toStdString();
    EXPECT_TRUE(r.ErrText().contains("1 of 8 devices failed"));

    const std::vector<QJsonObject> records = LogRecords(log);
    ASSERT_EQ(records.size(), 8u);
    std::map<QString, int> exits;
    for (const QJsonObject& record : records)
        exits[record["serial"].toString()] = record["exit"].toInt();
    ASSERT_EQ(exits.size(), 8u);
    for (const auto& [serial, code] : exits)
        EXPECT_EQ(code, serial == "E5" ? 4 : 0) << serial.toStdString();
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(CountStarting(WireOf(wire, QString("E%1").arg(i)), "WriteMem"),
                  i == 5 ? 101 : kBlocks);
    }
}

TEST(ManyDevices, OnATerminalEachDeviceHasItsOwnBar) {
    // Standard error of the child goes to a pseudo-terminal whose far side this test reads.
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
    std::string screen;
    std::thread reader([&] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            screen.append(buffer, static_cast<std::size_t>(n));
        }
    });
    CliRun run;
    run.arguments = {
        "upload", "--all", "--simulate-device", "P1", "--simulate-device", "P2=noreply-block:50"};
    run.childSetup = [slave] { dup2(slave, STDERR_FILENO); };
    run.afterStart = [slave] { close(slave); };
    const CliResult r = RunCli(run);
    reader.join();
    close(master);

    EXPECT_EQ(r.exitCode, 13) << screen;
    // Two bars, redrawn in place: back up over both, clear, draw both.
    EXPECT_NE(screen.find("\033[2A\r\033[J"), std::string::npos) << screen;
    EXPECT_NE(screen.find("P1 [##"), std::string::npos);
    EXPECT_NE(screen.find("P2 [#"), std::string::npos);
    // The failing device's messages are lines above the bars, tagged; no plain progress lines.
    EXPECT_NE(screen.find("[P2] message: Time out\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("[P1] ["), std::string::npos);
    // The table goes to standard output.
    EXPECT_EQ(r.OutLines().size(), 3);
}

TEST(ManyDevices, DevicesThatCannotBeToldApartAreLeftAlone) {
    const QString dir = ScratchDir("many_same_serial");
    const QString wire = dir + "/wire.log";
    const CliResult r = RunThroughDropIn({"upload", "--all"}, "D1 D1 D2", wire);
    EXPECT_EQ(r.exitCode, 13) << r.ErrText().toStdString();
    EXPECT_EQ(r.ErrText().count("another attached device has its serial number D1"), 2)
        << r.ErrText().toStdString();
    EXPECT_TRUE(WireOf(wire, "D1").isEmpty());
    EXPECT_EQ(CountStarting(WireOf(wire, "D2"), "WriteMem"), kBlocks);
    ASSERT_EQ(r.OutLines().size(), 2);  // the table has the one device flashed
}

TEST(ManyDevices, QuietDropsTheProgressAndVerboseNamesEachLinksDevice) {
    const QStringList devices{"--simulate-device", "Q1", "--simulate-device", "Q2=noreply-block:3"};
    CliResult r = RunCli(QStringList{"upload", "--all", "-q"} + devices);
    EXPECT_EQ(r.exitCode, 13);
    EXPECT_EQ(r.OutLines().size(), 3);  // the table
    EXPECT_FALSE(r.ErrText().contains("uploading")) << r.ErrText().toStdString();
    EXPECT_FALSE(r.ErrText().contains("[Q1] [")) << r.ErrText().toStdString();
    EXPECT_TRUE(r.ErrText().contains("[Q2] error: Block 3 of 260")) << r.ErrText().toStdString();

    r = RunCli(QStringList{"upload", "--all", "-v"} + devices);
    EXPECT_EQ(r.exitCode, 13);
    for (const char* serial : {"Q1", "Q2"}) {
        EXPECT_TRUE(r.ErrText().contains(QString("opened \"QRT USB Interface\" %1,").arg(serial)))
            << r.ErrText().toStdString();
        EXPECT_TRUE(r.ErrText().contains(QString("closed the device %1: ").arg(serial)))
            << r.ErrText().toStdString();
    }
}

TEST(ManyDevices, ALogThatCannotBeOpenedFailsBeforeAnyDeviceIsTouched) {
    const QString dir = ScratchDir("many_badlog");
    const QString wire = dir + "/wire.log";
    for (const QStringList& arguments :
         {QStringList{"upload", "--all", "--log", dir}, QStringList{"station", "--log", dir},
          QStringList{"upload", "--all", "--log", dir + "/missing/uploads.log"}}) {
        const CliResult r = RunThroughDropIn(arguments, "B1 B2", wire);
        EXPECT_EQ(r.exitCode, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(r.ErrText().contains("cannot be opened for appending"))
            << r.ErrText().toStdString();
        EXPECT_TRUE(ReadLines(wire).isEmpty()) << arguments.join(' ').toStdString();
    }
}

TEST(ManyDevices, TheDemonstrationBuildRefusesADriverInEveryNewCommand) {
    for (const QStringList& arguments :
         {QStringList{"list"}, QStringList{"upload", "--all"}, QStringList{"station"},
          QStringList{"info", "--serial", "QRT00001"}}) {
        const CliResult r = RunCli(arguments, {}, /*dropIn=*/true, Build::Demo);
        EXPECT_EQ(r.exitCode, 9) << arguments.join(' ').toStdString();
    }
    // With its simulated devices it does the work.
    const CliResult r = RunCli({"list", "--simulate-device", "Q1", "--simulate-device", "Q2"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.OutLines().size(), 2);
}

// A station run through the drop-in, stopped by the test.
class Station {
public:
    Station(const QString& dir, const QString& devices, const QStringList& more = {})
        : wire(dir + "/wire.log"), log(dir + "/uploads.log") {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_LIBRARY_PATH", DropInDir());
        env.insert("QRT_SIM_GREETING", firmware_release::kGreetingHex);
        env.insert("QRT_SIM_MARKER", firmware_release::kMarkerHex);
        env.insert("QRT_SIM_LOG", wire);
        env.insert("QRT_SIM_DEVICES", devices);
        process.setProcessEnvironment(env);
        process.setProgram(CliPath(Build::Firmware));
        process.setArguments(QStringList{"station", "--log", log} + more);
        process.start();
    }
    ~Station() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Waits (generously) until `done` holds.
    bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > ms || process.state() != QProcess::Running) return false;
            QThread::msleep(10);
        }
        return true;
    }
    int LogLines() const { return static_cast<int>(ReadLines(log).size()); }
    void Interrupt() { ASSERT_EQ(kill(static_cast<pid_t>(process.processId()), SIGINT), 0); }

    const QString wire;
    const QString log;
    QProcess process;
};

TEST(ManyDevices, StationFlashesEachUnitOnceUntilItIsUnpluggedAndComesBack) {
    // S1 is there from the start and stays; S2 comes late; S3 leaves the bus as block 20 comes
    // and is back 1.2 s later, a new plug-in to flash again.
    Station station(ScratchDir("station_units"), "S1 S2=appear-after:1500 S3=unplug-block:20/1200");
    ASSERT_TRUE(station.process.waitForStarted(10000));
    ASSERT_TRUE(station.WaitFor([&] { return station.LogLines() >= 4; }))
        << station.process.readAllStandardError().toStdString();
    // S1 stays plugged in: it is not flashed again however long the station runs.
    QThread::msleep(800);
    station.Interrupt();
    ASSERT_TRUE(station.process.waitForFinished(30000));
    EXPECT_EQ(station.process.exitCode(), 13);  // S3's first upload failed

    std::map<QString, std::vector<int>> exits;
    for (const QJsonObject& record : LogRecords(station.log)) {
        exits[record["serial"].toString()].push_back(record["exit"].toInt());
    }
    EXPECT_EQ(exits["S1"], std::vector<int>{0});
    EXPECT_EQ(exits["S2"], std::vector<int>{0});
    EXPECT_EQ(exits["S3"], (std::vector<int>{4, 0}));
    EXPECT_EQ(CountStarting(WireOf(station.wire, "S1"), "Greeting"), 1);
    EXPECT_EQ(CountStarting(WireOf(station.wire, "S3"), "Greeting"), 2);
    const QString out = QString::fromUtf8(station.process.readAllStandardOutput());
    EXPECT_TRUE(out.contains("Station session: 4 uploads, 3 succeeded, 1 failed."))
        << out.toStdString();
}

TEST(ManyDevices, StationCtrlCLetsRunningUploadsFinishAndASecondInterruptsThem) {
    {
        Station station(ScratchDir("station_ctrlc"), "C1 C2");
        ASSERT_TRUE(station.process.waitForStarted(10000));
        ASSERT_TRUE(station.WaitFor(
            [&] { return CountStarting(WireOf(station.wire, "C2"), "WriteMem") >= 30; }));
        station.Interrupt();
        ASSERT_TRUE(station.process.waitForFinished(30000));
        EXPECT_EQ(station.process.exitCode(), 0)
            << station.process.readAllStandardError().toStdString();
        EXPECT_EQ(station.LogLines(), 2);
        for (const char* serial : {"C1", "C2"}) {
            EXPECT_EQ(CountStarting(WireOf(station.wire, serial), "WriteMem"), kBlocks);
            EXPECT_EQ(CountStarting(WireOf(station.wire, serial), "Reset"), 1);
        }
        EXPECT_TRUE(station.process.readAllStandardOutput().contains(
            "Station session: 2 uploads, 2 succeeded, 0 failed."));
    }
    {
        Station station(ScratchDir("station_twice"), "T1", {"--json"});
        ASSERT_TRUE(station.process.waitForStarted(10000));
        ASSERT_TRUE(station.WaitFor(
            [&] { return CountStarting(WireOf(station.wire, "T1"), "WriteMem") >= 30; }));
        station.Interrupt();
        QThread::msleep(100);
        station.Interrupt();
        ASSERT_TRUE(station.process.waitForFinished(30000));
        EXPECT_EQ(station.process.exitCode(), 130);
        EXPECT_LT(CountStarting(WireOf(station.wire, "T1"), "WriteMem"), kBlocks);
        const std::vector<QJsonObject> records = LogRecords(station.log);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["exit"].toInt(), 130);
        const QList<QByteArray> out = station.process.readAllStandardOutput().split('\n');
        ASSERT_GE(out.size(), 2);
        const QJsonObject summary = JsonLine(out[out.size() - 2]);
        EXPECT_EQ(summary["event"].toString(), "summary");
        EXPECT_EQ(summary["exit"].toInt(), 130);
    }
}

// The window through the drop-in with `devices` on its bus, until the device at `serial` has
// answered its first version query and a wrong open has had time to show; its standard error.
QString RunWindowPastStartUp(const QStringList& arguments, const QString& devices,
                             const QString& wire, const QString& serial) {
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_LIBRARY_PATH", DropInDir());
    env.insert("QRT_SIM_GREETING", firmware_release::kGreetingHex);
    env.insert("QRT_SIM_MARKER", firmware_release::kMarkerHex);
    env.insert("QRT_SIM_LOG", wire);
    env.insert("QRT_SIM_DEVICES", devices);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    window.setProcessEnvironment(env);
    window.start(WindowPath(Build::Firmware), arguments);
    EXPECT_TRUE(window.waitForStarted(10000));
    QElapsedTimer timer;
    timer.start();
    while (CountStarting(WireOf(wire, serial), "ReadVers") < 1 && timer.elapsed() < 30000 &&
           window.state() == QProcess::Running) {
        QThread::msleep(10);
    }
    // Start-up is over; give a wrong open time to show.
    QThread::msleep(300);
    window.kill();
    window.waitForFinished(5000);
    return QString::fromUtf8(window.readAllStandardError());
}

// The window with --serial opens that device and no other.
TEST(ManyDevices, TheWindowWithSerialOpensThatDeviceAlone) {
    const QString wire = ScratchDir("many_window") + "/wire.log";
    RunWindowPastStartUp({"--serial", "W2"}, "W1 W2 W3", wire, "W2");
    EXPECT_EQ(CountStarting(WireOf(wire, "W2"), "Greeting"), 1);
    EXPECT_EQ(CountStarting(WireOf(wire, "W2"), "ReadVers"), 1);
    EXPECT_TRUE(WireOf(wire, "W1").isEmpty());
    EXPECT_TRUE(WireOf(wire, "W3").isEmpty());
}

// Without --serial the window opens the first device, as it always has; with -v it says which.
TEST(ManyDevices, TheWindowOpensTheFirstDeviceAndWithVerboseNamesIt) {
    const QString wire = ScratchDir("many_window_first") + "/wire.log";
    const QString err = RunWindowPastStartUp({"-v"}, "W1 W2", wire, "W1");
    EXPECT_TRUE(err.contains("qrt.link: opened \"QRT USB Interface\" W1, latency timer 2 ms\n"))
        << err.toStdString();
    EXPECT_EQ(CountStarting(WireOf(wire, "W1"), "Greeting"), 1);
    EXPECT_TRUE(WireOf(wire, "W2").isEmpty());
}

}  // namespace
}  // namespace qrt::test
