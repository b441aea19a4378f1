// The real link thread against the simulated device, in real time: a request through the
// mailbox gets the loader's reply, and a pulled cable is found again. Waits are bounded
// generously; nothing here asserts how fast.
#include <gtest/gtest.h>

#include <thread>

#include "link/usb_thread.h"
#include "sim/sim_bus.h"
#include "sim/sim_device.h"
#include "tests/support/recording_log.h"
#include "tests/support/test_helpers.h"

namespace qrt::sim {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

using test::PollUntil;

// The window's side of the mailbox: write the request while TxRequest is lowered, raise it
// last, wait for RxReady, lower it and read RxBuf.
Bytes Ask(USBThread& link, const Bytes& request, std::size_t replyLength) {
    EXPECT_TRUE(
        PollUntil([&] { return link.TxRequest.load(std::memory_order_acquire) == kFalse; }));
    link.TxLen = static_cast<std::uint16_t>(request.size());
    std::copy(request.begin(), request.end(), link.TxBuf.begin());
    link.TxRequest.store(kTrue, std::memory_order_release);
    if (!PollUntil([&] { return link.RxReady.load(std::memory_order_acquire) != kFalse; })) {
        ADD_FAILURE() << "no reply";
        return {};
    }
    link.RxReady.store(kFalse, std::memory_order_release);
    Bytes reply;
    for (std::size_t i = 0; i < replyLength; ++i) {
        reply.push_back(link.RxBuf[i].load(std::memory_order_relaxed));
    }
    return reply;
}

bool Connected(const USBThread& link) {
    return link.Connected.load(std::memory_order_acquire) != kFalse;
}

TEST(USBThreadOnSimDevice, ReadVersThroughTheMailboxGetsTheLoaderVersions) {
    SimDevice device;
    USBThread link(device);
    link.Start();
    ASSERT_TRUE(PollUntil([&] { return Connected(link); }));
    EXPECT_EQ(Ask(link, {0x00, 0x02}, 6), (Bytes{0x00, 0x02, 0x01, 0x05, 0x02, 0x03}));
    // After the payload: its checksum, then zeros.
    EXPECT_EQ(link.RxBuf[6].load(), 0xF3);
    EXPECT_EQ(link.RxBuf[7].load(), 0x00);
    // The link opened by description, set 100 ms time-outs, reset the chip and set its latency
    // timer to 2 ms.
    EXPECT_EQ(device.Timeouts(), (std::pair<std::uint32_t, std::uint32_t>(100, 100)));
    EXPECT_EQ(device.ChipResets(), 1);
    EXPECT_EQ(device.LatencyTimer(), 2ms);
    link.Terminate();
    link.WaitFor();
    EXPECT_FALSE(device.IsOpen());
    ASSERT_EQ(device.Requests().size(), 1u);
    EXPECT_EQ(device.Requests()[0].kind, RequestKind::ReadVers);
}

TEST(USBThreadOnSimDevice, APulledCableEndsTheConnectionAndTheDeviceIsFoundAgain) {
    SimDevice device;
    USBThread link(device);
    link.Start();
    ASSERT_TRUE(PollUntil([&] { return Connected(link); }));
    EXPECT_EQ(Ask(link, {0x00, 0x02}, 2), (Bytes{0x00, 0x02}));

    device.Unplug();
    ASSERT_TRUE(PollUntil([&] { return !Connected(link); }));
    ASSERT_TRUE(PollUntil([&] { return !device.IsOpen(); }));  // the stale handle was closed
    device.Plug();
    ASSERT_TRUE(PollUntil([&] { return Connected(link); }));
    EXPECT_EQ(device.Opens(), 2);
    EXPECT_EQ(Ask(link, {0x03, 0x03, 0xFD, 0x00, 2, 10, 0xA5}, 1), Bytes{0x04});
    EXPECT_EQ(Ask(link, {0x00, 0x02}, 6), (Bytes{0x00, 0x02, 0x01, 0x05, 2, 10}));
    EXPECT_GE(device.ChipResets(), 2);
    link.Terminate();
    link.WaitFor();
}

TEST(USBThreadOnSimDevice, ABadChecksumReopensAndTheNextRequestIsAnswered) {
    SimDevice device(*FaultPlan::Parse("badsum-vers:1,latency:2,pieces:3,junk", nullptr));
    USBThread link(device);
    link.Start();
    ASSERT_TRUE(PollUntil([&] { return Connected(link); }));
    link.TxLen = 2;
    link.TxBuf[0] = 0x00;
    link.TxBuf[1] = 0x02;
    link.TxRequest.store(kTrue, std::memory_order_release);
    // The spoiled reply ends the connection; the link opens the device again.
    ASSERT_TRUE(PollUntil([&] { return device.Opens() == 2 && Connected(link); }));
    EXPECT_EQ(link.RxReady.load(), kFalse);
    // Junk, pieces and latency do not stop the next reply from arriving whole.
    EXPECT_EQ(Ask(link, {0x00, 0x02}, 6), (Bytes{0x00, 0x02, 0x01, 0x05, 0x02, 0x03}));
    link.Terminate();
    link.WaitFor();
    EXPECT_EQ(device.Requests().size(), 2u);  // the first request was not sent again
}

// A serial number holding a NUL would reach the driver cut at the NUL and name another device:
// the link opens nothing by it, and a device with the exact bytes still opens.
TEST(USBThreadOnSimDevice, ASerialNumberWithANulOpensNoOtherDevice) {
    SimBus bus;
    SimDevice& cut = bus.Add(BusDevice{"Q", {}, false});
    SimDevice& whole = bus.Add(BusDevice{std::string("Q\0X", 3), {}, false});
    auto driver = bus.MakeDriver();
    test::RecordingLog log;
    USBThread link(*driver);
    link.SetLog(&log);
    link.SetSerialNumber(std::string("Q\0X", 3));
    link.Start();
    // The first failed attempt says so; by then the link had its chance to open the wrong one.
    ASSERT_TRUE(PollUntil([&] { return !log.Lines().empty(); }));
    EXPECT_NE(log.Lines().front().find("could not be opened"), std::string::npos);
    link.Terminate();
    link.WaitFor();
    EXPECT_EQ(cut.Opens(), 0);
    EXPECT_EQ(whole.Opens(), 0);

    USBThread plain(*driver);
    plain.SetSerialNumber("Q");
    plain.Start();
    ASSERT_TRUE(PollUntil([&] { return Connected(plain); }));
    EXPECT_EQ(cut.Opens(), 1);
    plain.Terminate();
    plain.WaitFor();
}

}  // namespace
}  // namespace qrt::sim
