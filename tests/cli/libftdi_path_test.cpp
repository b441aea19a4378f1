// The built qrt-loader-cli (the firmware-kind build, since a demonstration build refuses a
// driver) through its libftdi1 back-end and the real libftdi1, with the USB-level FT232R model's
// libusb-1.0.so.0 first on the library path: a whole upload puts on the wire what the same upload
// through the vendor library's path (the drop-in) puts there, the chip sees the open, the resets,
// the baud rate and the latency timer, and each fault ends with its exit code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include "tests/cli/cli_runner.h"

namespace qrt::test {
namespace {

using ::testing::HasSubstr;

// The events of the chip's USB log, without the "<bus>-<port> " in front, of ours only.
QStringList OurEvents(const QString& usbLog) {
    QStringList events;
    for (const QString& line : ReadLines(usbLog)) {
        if (line.startsWith("200-1 ")) events << line.mid(6);
    }
    return events;
}

TEST(CliThroughLibftdi, AWholeUploadPutsTheSameRequestsOnTheWireAsTheVendorPath) {
    const QString dir = ScratchDir("libftdi_upload");
    CliRun usb;
    usb.arguments = {"upload", "--driver", "libftdi", "--json"};
    usb.extra = Env({{"QRT_SIM_LOG", dir + "/usb_wire.log"}, {"QRT_USB_LOG", dir + "/usb.log"}});
    usb.usbModel = true;
    usb.build = Build::Firmware;
    const CliResult viaUsb = RunCli(usb);
    ASSERT_FALSE(viaUsb.crashed) << viaUsb.err.toStdString();
    EXPECT_EQ(viaUsb.exitCode, 0) << viaUsb.err.toStdString();
    EXPECT_THAT(viaUsb.OutLines().back().toStdString(), HasSubstr("\"state\":\"finished\""));

    const CliResult viaD2xx =
        RunCli({"upload", "--driver", "d2xx"}, Env({{"QRT_SIM_LOG", dir + "/d2xx_wire.log"}}), true,
               Build::Firmware);
    ASSERT_EQ(viaD2xx.exitCode, 0) << viaD2xx.err.toStdString();

    const QStringList wire = ReadLines(dir + "/usb_wire.log");
    EXPECT_EQ(wire, ReadLines(dir + "/d2xx_wire.log"));
    ASSERT_EQ(wire.size(), 266);  // greeting, query, 260 blocks, check, record, query, restart
    EXPECT_TRUE(wire.front().startsWith("Greeting")) << wire.front().toStdString();
    EXPECT_TRUE(wire.back().startsWith("Reset")) << wire.back().toStdString();

    // libftdi's open (reset, 9600 baud), then the link's reset and latency timer; at the end the
    // interface goes back to the serial driver.
    const QStringList events = OurEvents(dir + "/usb.log");
    const qsizetype claim = events.indexOf("claim 0");
    ASSERT_GE(claim, 0) << events.join('\n').toStdString();
    EXPECT_EQ(events.mid(claim, 5),
              (QStringList{"claim 0", "reset", "baud 9600", "reset", "latency 2"}));
    ASSERT_GE(events.size(), 3);
    EXPECT_EQ(events.mid(events.size() - 3, 2), (QStringList{"release 0", "attach 0 (auto)"}));
    EXPECT_TRUE(events.back().startsWith("close")) << events.back().toStdString();
}

TEST(CliThroughLibftdi, LatencyTimerZeroLeavesTheChipsOwn) {
    const QString dir = ScratchDir("libftdi_latency_zero");
    CliRun run;
    run.arguments = {"info", "--driver", "libftdi", "--latency-timer", "0"};
    run.extra = Env({{"QRT_USB_LOG", dir + "/usb.log"}});
    run.usbModel = true;
    run.build = Build::Firmware;
    const CliResult r = RunCli(run);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList events = OurEvents(dir + "/usb.log");
    EXPECT_TRUE(events.contains("claim 0")) << events.join('\n').toStdString();
    EXPECT_FALSE(events.join('\n').contains("latency")) << events.join('\n').toStdString();
}

struct FaultCase {
    const char* name;
    QStringList arguments;
    QProcessEnvironment env;
    int exitCode;
    const char* sentence;  // part of the failure on standard error
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class CliThroughLibftdiFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CliThroughLibftdiFaults, EndWithTheirExitCodes) {
    const FaultCase& c = GetParam();
    CliRun run;
    run.arguments = c.arguments + QStringList{"--driver", "libftdi"};
    run.extra = c.env;
    run.usbModel = true;
    run.build = Build::Firmware;
    const CliResult r = RunCli(run);
    ASSERT_FALSE(r.crashed) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    EXPECT_THAT(r.ErrText().toStdString(), HasSubstr(c.sentence));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CliThroughLibftdiFaults,
    ::testing::Values(
        FaultCase{"no_device",
                  {"info"},
                  Env({{"QRT_SIM_PLAN", "absent"}}),
                  2,
                  "No QRT USB Interface device was opened"},
        FaultCase{"no_access",
                  {"info"},
                  Env({{"QRT_USB_ACCESS", "denied"}}),
                  2,
                  "this user may not open it"},
        FaultCase{"silent_device",
                  {"info"},
                  Env({{"QRT_SIM_PLAN", "silence"}}),
                  3,
                  "did not answer the version query"},
        FaultCase{"block_not_acknowledged",
                  {"upload"},
                  Env({{"QRT_SIM_PLAN", "noreply-block:3"}}),
                  4,
                  "Block 3 of 260 (device address 0x00C0) was not acknowledged"},
        // The device drops off the bus as block 10 arrives: its transfers end with
        // LIBUSB_ERROR_NO_DEVICE, the link closes and looks for it again, the block is lost.
        FaultCase{"unplugged_at_a_block",
                  {"upload"},
                  Env({{"QRT_SIM_PLAN", "unplug-block:10/300"}}),
                  4,
                  "Block 10 of 260 (device address 0x0280) was not acknowledged"},
        FaultCase{"check_mismatch",
                  {"upload"},
                  Env({{"QRT_SIM_PLAN", "badcheck"}}),
                  5,
                  "did not confirm the check value"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qrt::test
