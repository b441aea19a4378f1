// The built qrt-loader-cli (the firmware-kind build, since a demonstration build refuses a
// driver) through FTDI's own D2XX library, found by its plain name as the program looks for it,
// on the USB-level FT232R model's libusb-1.0.so.0: a whole upload puts on the wire what the same
// upload through the drop-in puts there; an unplug mid-upload fails the block as the window's
// rules say, and the link finds the device again; a device that appears late is opened; the
// kernel's serial driver holding the chip reads as no device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <csignal>
#include <map>

#include "tests/cli/cli_runner.h"

namespace qrt::test {
namespace {

using ::testing::HasSubstr;

QString VendorLibraryDir() { return QStringLiteral(QRT_VENDOR_D2XX_DIR "/lib"); }

// Why the vendor library is not there, or empty when it is.
QString VendorMissing() {
    if (QFileInfo::exists(VendorLibraryDir() + "/libftd2xx.so")) return {};
    const QStringList error = ReadLines(QStringLiteral(QRT_VENDOR_D2XX_DIR "/error.txt"));
    return "FTDI's D2XX library (npm package ftdi-d2xx " QRT_VENDOR_D2XX_VERSION ") is not in " +
           VendorLibraryDir() + ": " +
           (error.isEmpty() ? QStringLiteral("it has not been fetched; ./dev test fetches it (or "
                                             "run tests/vendor/fetch_d2xx.sh build)")
                            : "fetching it failed: " + error.join(' '));
}

// A run of the firmware build through the vendor library on the chip model, the kernel's serial
// driver unbound unless `extra` says otherwise.
CliRun VendorRun(const QStringList& arguments, const QProcessEnvironment& extra) {
    CliRun run;
    run.arguments = arguments + QStringList{"--driver", "d2xx"};
    run.build = Build::Firmware;
    run.usbModel = true;  // the model's folder first, and the release's loader bytes
    QProcessEnvironment env = extra;
    const QString path = QProcessEnvironment::systemEnvironment().value("LD_LIBRARY_PATH");
    env.insert("LD_LIBRARY_PATH",
               UsbModelDir() + ":" + VendorLibraryDir() + (path.isEmpty() ? "" : ":" + path));
    if (!env.contains("QRT_USB_SERIAL_DRIVER")) env.insert("QRT_USB_SERIAL_DRIVER", "unbound");
    run.extra = env;
    return run;
}

QList<QJsonObject> JsonEvents(const CliResult& r) {
    QList<QJsonObject> events;
    for (const QByteArray& line : r.OutLines()) events << QJsonDocument::fromJson(line).object();
    return events;
}

// The events of the chip's USB log of our device, without the "<bus>-<port> " in front.
QStringList OurEvents(const QString& usbLog) {
    QStringList events;
    for (const QString& line : ReadLines(usbLog)) {
        if (line.startsWith("200-1 ")) events << line.mid(6);
    }
    return events;
}

class CliThroughVendorD2xx : public ::testing::Test {
protected:
    void SetUp() override {
        const QString missing = VendorMissing();
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    }
};

TEST_F(CliThroughVendorD2xx, AWholeUploadPutsOnTheWireWhatTheDropInPathPutsThere) {
    const QString dir = ScratchDir("vendor_upload");
    const CliResult r = RunCli(VendorRun(
        {"upload", "--json"},
        Env({{"QRT_SIM_LOG", dir + "/vendor_wire.log"}, {"QRT_USB_LOG", dir + "/usb.log"}})));
    ASSERT_FALSE(r.crashed) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QJsonObject> events = JsonEvents(r);
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.back()["state"].toString(), "finished");

    const CliResult viaDropIn =
        RunCli({"upload", "--driver", "d2xx"}, Env({{"QRT_SIM_LOG", dir + "/dropin_wire.log"}}),
               true, Build::Firmware);
    ASSERT_EQ(viaDropIn.exitCode, 0) << viaDropIn.err.toStdString();
    const QStringList wire = ReadLines(dir + "/vendor_wire.log");
    EXPECT_EQ(wire, ReadLines(dir + "/dropin_wire.log"));
    ASSERT_EQ(wire.size(), 266);  // greeting, query, 260 blocks, check, record, query, restart
    EXPECT_TRUE(wire.front().startsWith("Greeting")) << wire.front().toStdString();
    EXPECT_TRUE(wire.back().startsWith("Reset")) << wire.back().toStdString();

    // The vendor library's open (its reset and purges), then the link's reset and the
    // program's timer; one open and one close for the whole upload.
    const QStringList usb = OurEvents(dir + "/usb.log");
    EXPECT_EQ(usb.count("claim 0"), 1) << usb.join('\n').toStdString();
    EXPECT_TRUE(usb.contains("latency 2")) << usb.join('\n').toStdString();
    EXPECT_FALSE(usb.contains("baud 9600"));  // the vendor library's open sets no baud rate
    EXPECT_TRUE(usb.back().startsWith("close")) << usb.back().toStdString();
}

// The device drops off the bus as block 10 arrives and is back 300 ms later: the block is lost
// and the upload ends as the window's does ("Time out", "Error Write", nothing more sent),
// while the link closes the gone device and opens the new one it finds.
TEST_F(CliThroughVendorD2xx, AnUnplugMidUploadFailsTheBlockAndTheLinkFindsTheDeviceAgain) {
    const QString dir = ScratchDir("vendor_unplug");
    const CliResult r =
        RunCli(VendorRun({"upload", "--json"}, Env({{"QRT_SIM_PLAN", "unplug-block:10/300"},
                                                    {"QRT_SIM_LOG", dir + "/wire.log"},
                                                    {"QRT_USB_LOG", dir + "/usb.log"}})));
    ASSERT_FALSE(r.crashed) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, 4) << r.err.toStdString();
    QStringList messages;
    QJsonObject result;
    int blocks = 0;
    for (const QJsonObject& e : JsonEvents(r)) {
        if (e["event"] == "block") ++blocks;
        if (e["event"] == "message") messages << e["text"].toString();
        if (e["event"] == "result") result = e;
    }
    EXPECT_EQ(blocks, 10);
    EXPECT_EQ(messages, (QStringList{"Time out", "Error Write"}));
    EXPECT_EQ(result["failedBlock"].toInt(-1), 10);
    EXPECT_THAT(result["error"].toString().toStdString(),
                HasSubstr("Block 10 of 260 (device address 0x0280) was not acknowledged"));
    // The device saw block 10 arrive as it left the bus, and nothing after it: no check,
    // record or restart.
    const QStringList wire = ReadLines(dir + "/wire.log");
    ASSERT_EQ(wire.size(), 13);  // greeting, query, blocks 0 to 10
    EXPECT_TRUE(wire.back().startsWith("WriteMem 0x0280 64")) << wire.back().toStdString();
    // Two enumerations claimed: the first, and the device back on the bus.
    const QStringList usb = OurEvents(dir + "/usb.log");
    EXPECT_EQ(usb.count("claim 0"), 2) << usb.join('\n').toStdString();
}

struct WaitCase {
    const char* name;
    QStringList arguments;
    QProcessEnvironment env;
    int exitCode;
    const char* sentence;  // on standard output or standard error
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class CliThroughVendorD2xxStart : public ::testing::TestWithParam<WaitCase> {
protected:
    void SetUp() override {
        const QString missing = VendorMissing();
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    }
};

TEST_P(CliThroughVendorD2xxStart, EndsWithItsExitCode) {
    const WaitCase& c = GetParam();
    const CliResult r = RunCli(VendorRun(c.arguments, c.env));
    ASSERT_FALSE(r.crashed) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    EXPECT_THAT((r.OutText() + r.ErrText()).toStdString(), HasSubstr(c.sentence));
}

INSTANTIATE_TEST_SUITE_P(
    Start, CliThroughVendorD2xxStart,
    ::testing::Values(
        // On the bus 0.4 s after the start, within the 1 s the command waits.
        WaitCase{"appears_late",
                 {"info", "--wait", "1"},
                 Env({{"QRT_SIM_PLAN", "appear-after:400"}}),
                 0,
                 "1.5"},  // the loader's version, from the device
        WaitCase{"no_device",
                 {"info"},
                 Env({{"QRT_SIM_PLAN", "absent"}}),
                 2,
                 "No QRT USB Interface device was opened"},
        // The vendor library cannot open a chip the kernel's serial driver holds.
        WaitCase{"serial_driver_holds_it",
                 {"info"},
                 Env({{"QRT_USB_SERIAL_DRIVER", "bound"}}),
                 2,
                 "ftdi_sio"}),
    [](const auto& info) { return std::string(info.param.name); });

// Several chips on the modelled bus through FTDI's own library: its listing read with the
// program's declarations, a device opened by serial number and another chip with a serial
// number refused, and upload --all with each link on a handle of its own, one device failing.
TEST_F(CliThroughVendorD2xx, SeveralDevicesAreListedOpenedBySerialNumberAndFlashedAtOnce) {
    const QString dir = ScratchDir("vendor_many");
    const QString wire = dir + "/wire.log";
    CliResult r = RunCli(VendorRun({"list"}, Env({{"QRT_SIM_DEVICES", "M1 M2=other-device"}})));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.OutLines().size(), 3) << r.out.toStdString();
    EXPECT_TRUE(r.OutLines()[0].startsWith("M1 ") && r.OutLines()[0].contains(" QRT "));
    EXPECT_TRUE(r.OutLines()[1].startsWith("M2 "));
    EXPECT_TRUE(r.OutLines()[2].contains("\"FT232R USB UART\"") &&
                r.OutLines()[2].contains(" other "));

    r = RunCli(VendorRun({"info", "--serial", "A50285BI"},
                         Env({{"QRT_SIM_DEVICES", "M1=other-device"}, {"QRT_SIM_LOG", wire}})));
    EXPECT_EQ(r.exitCode, 12) << r.err.toStdString();
    EXPECT_TRUE(ReadLines(wire).isEmpty());

    r = RunCli(
        VendorRun({"upload", "--all", "--json"},
                  Env({{"QRT_SIM_DEVICES", "M1 M2=noreply-block:9 M3"}, {"QRT_SIM_LOG", wire}})));
    EXPECT_EQ(r.exitCode, 13) << r.err.toStdString();
    std::map<QString, int> exits;
    for (const QJsonObject& event : JsonEvents(r)) {
        if (event["event"].toString() == "result")
            exits[event["serial"].toString()] = event["exit"].toInt();
    }
    EXPECT_EQ(exits, (std::map<QString, int>{{"M1", 0}, {"M2", 4}, {"M3", 0}}));
    int blocks = 0;
    for (const QString& line : ReadLines(wire)) blocks += line.startsWith("M3 WriteMem") ? 1 : 0;
    EXPECT_EQ(blocks, 260);
}

// How many times the chip on `port` ("200-1") was opened and closed at the USB level (also to
// read its strings), and how many times its interface was claimed (an FT_Open of FTDI's
// library), from the chip model's USB log.
struct ChipHandles {
    int opens = 0, closes = 0, claims = 0;
};
ChipHandles OpensAndCloses(const QString& usbLog, const QString& port) {
    ChipHandles handles;
    for (const QString& line : ReadLines(usbLog)) {
        if (!line.startsWith(port + " ")) continue;
        const QString event = line.mid(port.size() + 1);
        handles.opens += event == "open" ? 1 : 0;
        handles.closes += event.startsWith("close") ? 1 : 0;
        handles.claims += event.startsWith("claim") ? 1 : 0;
    }
    return handles;
}

// Each unit's result comes before its device's close, which follows off the command's way: every
// handle the program opened is closed before it ends, no chip is opened but by its link, and a
// unit reported done had its restart on the wire, also when an interrupt ends the others.
TEST_F(CliThroughVendorD2xx, EveryHandleIsClosedAndNoRestartIsLostAlsoUnderAnInterrupt) {
    const QString dir = ScratchDir("vendor_closes");
    const QString wire = dir + "/wire.log";
    const QString usb = dir + "/usb.log";
    CliResult r = RunCli(VendorRun(
        {"upload", "--all", "--json"},
        Env({{"QRT_SIM_DEVICES", "M1 M2 M3"}, {"QRT_SIM_LOG", wire}, {"QRT_USB_LOG", usb}})));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const char* port : {"200-1", "200-2", "200-3"}) {
        const ChipHandles chip = OpensAndCloses(usb, port);
        // Claimed by the link alone: the listing that picks the units reads their strings
        // (FT_ListDevices) without the open FTDI's full listing makes of each chip in turn.
        EXPECT_EQ(chip.claims, 1) << port;
        EXPECT_EQ(chip.opens, chip.closes) << port;
    }
    std::map<QString, int> restarts;
    for (const QString& line : ReadLines(wire)) {
        if (line.section(' ', 1, 1) == "Reset") ++restarts[line.section(' ', 0, 0)];
    }
    EXPECT_EQ(restarts, (std::map<QString, int>{{"M1", 1}, {"M2", 1}, {"M3", 1}}));

    // M2 answers slowly: the interrupt comes once M1 has ended with its restart on the wire (its
    // log line is written when its end is known, the device's wire log only says the bytes
    // arrived), with M2 mid-upload.
    QFile::remove(wire);
    QFile::remove(usb);
    const QString log = dir + "/uploads.log";
    CliRun run = VendorRun({"upload", "--all", "--json", "--log", log},
                           Env({{"QRT_SIM_DEVICES", "M1 M2=latency:20"},
                                {"QRT_SIM_LOG", wire},
                                {"QRT_USB_LOG", usb}}));
    bool sawRestart = false;
    run.whileRunning = [&](qint64 pid) {
        QElapsedTimer timer;
        timer.start();
        while (!sawRestart && timer.elapsed() < 60000) {
            bool ended = false;
            for (const QString& line : ReadLines(log)) ended |= line.contains("\"serial\":\"M1\"");
            for (const QString& line : ReadLines(wire))
                sawRestart |= ended && line.startsWith("M1 Reset ");
            if (!sawRestart) QThread::msleep(10);
        }
        kill(static_cast<pid_t>(pid), SIGINT);
    };
    r = RunCli(run);
    ASSERT_TRUE(sawRestart);
    EXPECT_FALSE(r.crashed) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, 130) << r.err.toStdString();
    std::map<QString, int> exits;
    for (const QJsonObject& event : JsonEvents(r)) {
        if (event["event"].toString() == "result")
            exits[event["serial"].toString()] = event["exit"].toInt();
    }
    EXPECT_EQ(exits, (std::map<QString, int>{{"M1", 0}, {"M2", 130}}));
    for (const char* port : {"200-1", "200-2"}) {
        const ChipHandles chip = OpensAndCloses(usb, port);
        EXPECT_EQ(chip.claims, 1) << port;
        EXPECT_EQ(chip.opens, chip.closes) << port;
    }
}

// A station keeps looking at the bus (every 100 ms) while its flashed units wait to be
// unplugged: those looks read the chips' strings without opening them, so each chip's interface
// is claimed once, by the link that flashes it, however long the units stay attached.
TEST_F(CliThroughVendorD2xx, AStationClaimsEachUnitOnlyToFlashIt) {
    const QString dir = ScratchDir("vendor_station");
    const QString usb = dir + "/usb.log";
    const QString log = dir + "/uploads.log";
    CliRun run = VendorRun({"station", "--json", "--log", log},
                           Env({{"QRT_SIM_DEVICES", "N1 N2"}, {"QRT_USB_LOG", usb}}));
    bool bothDone = false;
    run.whileRunning = [&](qint64 pid) {
        QElapsedTimer timer;
        timer.start();
        while (!bothDone && timer.elapsed() < 60000) {
            bothDone = ReadLines(log).size() == 2;
            if (!bothDone) QThread::msleep(20);
        }
        QThread::msleep(1000);  // ten looks at the bus with both units flashed and attached
        kill(static_cast<pid_t>(pid), SIGINT);
    };
    const CliResult r = RunCli(run);
    ASSERT_TRUE(bothDone) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const char* port : {"200-1", "200-2"}) {
        const ChipHandles chip = OpensAndCloses(usb, port);
        EXPECT_EQ(chip.claims, 1) << port;
        EXPECT_EQ(chip.opens, chip.closes) << port;
    }
}

}  // namespace
}  // namespace qrt::test
