// The libftdi1 back-end through the real libftdi1 and the USB-level FT232R model (sim/usb) in
// place of the system's libusb: ctest puts the model's folder first on LD_LIBRARY_PATH, so
// libftdi1.so.2 itself binds to it. Each suite runs in a process of its own with the
// environment its name stands for (see CMakeLists.txt): the plain device, a user without access,
// another chip of the family beside ours on an unusual product ID, an unplug mid-upload, and a
// reply longer than a USB packet.
// What the chip saw comes from the model's USB log and the device's wire log.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libusb.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "link/frame_codec.h"
#include "link/libftdi/libftdi_driver.h"
#include "link/usb_thread.h"
#include "tests/support/test_helpers.h"

namespace qrt::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kDescription = qrt::kDeviceDescription;

// The lines of the log the environment variable `variable` names.
std::vector<std::string> Lines(const char* variable) {
    const char* path = std::getenv(variable);
    return path ? FileLines(path) : std::vector<std::string>{};
}

// The lines a log gained since `mark` lines.
std::vector<std::string> Since(const char* variable, std::size_t mark) {
    std::vector<std::string> lines = Lines(variable);
    lines.erase(lines.begin(),
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(mark, lines.size())));
    return lines;
}

class UsbModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The libusb this process (and the libftdi1 in it) bound to must be the model's.
        Dl_info info{};
        ASSERT_NE(dladdr(reinterpret_cast<void*>(&libusb_init), &info), 0);
        ASSERT_THAT(std::string(info.dli_fname), HasSubstr(QRT_USB_FAKE_DIR))
            << "run through ctest, which puts the chip model's libusb-1.0.so.0 on the library "
               "path";
        ASSERT_NE(std::getenv("QRT_USB_LOG"), nullptr);
        usbMark = Lines("QRT_USB_LOG").size();
        wireMark = Lines("QRT_SIM_LOG").size();
    }
    std::vector<std::string> UsbLog() const { return Since("QRT_USB_LOG", usbMark); }
    std::vector<std::string> WireLog() const { return Since("QRT_SIM_LOG", wireMark); }

    // Opens the device as the link does: open, time-outs, reset, latency timer.
    void OpenAsTheLinkDoes(LibftdiDriver& driver) {
        std::uint32_t count = 0;
        ASSERT_EQ(driver.ListDevices(&count), kFtOk);
        ASSERT_GE(count, 1u);
        ASSERT_EQ(driver.OpenEx(kDescription), kFtOk);
        EXPECT_EQ(driver.SetTimeouts(100, 100), kFtOk);
        EXPECT_EQ(driver.ResetDevice(), kFtOk);
        EXPECT_EQ(driver.SetLatencyTimer(2), kFtOk);
    }

    static void Send(LibftdiDriver& driver, const Bytes& payload) {
        const Bytes frame = EncodeFrame(payload);
        std::uint32_t written = 0;
        ASSERT_EQ(driver.Write(frame.data(), static_cast<std::uint32_t>(frame.size()), &written),
                  kFtOk);
        EXPECT_EQ(written, frame.size());
    }

    // Polls as the link does until a whole frame has been read; its payload.
    static Bytes Receive(LibftdiDriver& driver) {
        FrameDecoder decoder;
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            std::uint32_t queued = 0;
            if (driver.GetQueueStatus(&queued) != kFtOk) break;
            if (queued == 0) continue;
            std::uint8_t byte = 0;
            std::uint32_t got = 0;
            driver.Read(&byte, 1, &got);
            if (decoder.Feed(byte) == FrameDecoder::Result::Good) {
                return Bytes(decoder.Area(), decoder.Area() + decoder.Stored() - 1);
            }
        }
        ADD_FAILURE() << "no reply frame";
        return {};
    }

    std::size_t usbMark = 0;
    std::size_t wireMark = 0;
};

using UsbModel = UsbModelTest;
using UsbModelNoAccess = UsbModelTest;
using UsbModelOtherProduct = UsbModelTest;
using UsbModelUnplug = UsbModelTest;
using UsbModelLongReply = UsbModelTest;

// --- the plain device ---

TEST_F(UsbModel, OpeningGoesThroughTheChipsStatesAndLibftdisOwnResetAndBaudRate) {
    {
        LibftdiDriver driver;
        EXPECT_EQ(driver.OpenEx("QRT USB Interfac"), kFtDeviceNotFound);
        OpenAsTheLinkDoes(driver);
    }
    // The product string is read through a handle of its own; libftdi's open detaches the
    // serial driver, claims the interface, resets the chip and sets 9600 baud; the link resets
    // it again and sets the timer. Closing hands the interface back to the serial driver.
    const std::vector<std::string> log = UsbLog();
    std::vector<std::string> events;
    for (const std::string& line : log) events.push_back(line.substr(line.find(' ') + 1));
    ASSERT_GE(events.size(), 2u);
    EXPECT_THAT(
        std::vector<std::string>(events.begin() + 2, events.end()),
        ElementsAre("open", "close (bulk-in: 0 transfers, 0 packets)", "open", "detach 0 (auto)",
                    "claim 0", "reset", "baud 9600", "reset", "latency 2", "release 0",
                    "attach 0 (auto)", "close (bulk-in: 0 transfers, 0 packets)"));
}

// A reply waits in the chip for its latency timer and then comes in one short packet: the queue
// count behind it costs one bulk-in transfer, not one more for a status packet after it.
TEST_F(UsbModel, AReplyCostsOneBulkInTransferAndAnEmptyPollOneStatusPacket) {
    {
        LibftdiDriver driver;
        OpenAsTheLinkDoes(driver);
        std::uint32_t queued = 99;
        ASSERT_EQ(driver.GetQueueStatus(&queued), kFtOk);
        EXPECT_EQ(queued, 0u);  // nothing asked yet: the timer's status packet only
        Send(driver, {0x00, 0x02});
        ASSERT_EQ(driver.GetQueueStatus(&queued), kFtOk);
        EXPECT_EQ(queued, 11u);  // the whole version reply frame
        EXPECT_EQ(Receive(driver), (Bytes{0x00, 0x02, 1, 5, 2, 3}));
    }
    const std::vector<std::string> log = UsbLog();
    ASSERT_FALSE(log.empty());
    EXPECT_THAT(log.back(), HasSubstr("close (bulk-in: 2 transfers, 2 packets)"));
    EXPECT_THAT(WireLog(), ElementsAre("ReadVers | 00 02"));
}

TEST_F(UsbModel, TheLinkThreadExchangesFramesThroughLibftdi) {
    LibftdiDriver driver;
    USBThread link(driver);
    link.Start();
    ASSERT_TRUE(PollUntil([&] { return link.Connected.load() != kFalse; }));
    auto ask = [&](const Bytes& request) {
        EXPECT_TRUE(PollUntil([&] { return link.TxRequest.load() == kFalse; }));
        std::copy(request.begin(), request.end(), link.TxBuf.begin());
        link.TxLen = static_cast<std::uint16_t>(request.size());
        link.TxRequest.store(kTrue, std::memory_order_release);
        EXPECT_TRUE(PollUntil([&] { return link.RxReady.load() != kFalse; }));
        link.RxReady.store(kFalse);
        return link.RxBuf[0].load();
    };
    EXPECT_EQ(ask({0x00, 0x02}), 0x00);
    Bytes block{0x02, 0x02, 0x40, 0x00};
    for (int i = 0; i < 64; ++i) block.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(ask(block), 0x02);
    link.Terminate();
    link.WaitFor();
    const std::vector<std::string> wire = WireLog();
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0], "ReadVers | 00 02");
    EXPECT_THAT(wire[1], HasSubstr("WriteMem 0x0040 64 | 02 02 40 00 00 01 02"));
    EXPECT_THAT(UsbLog(), ::testing::Contains(HasSubstr("latency 2")));
}

// --- a user the udev rule does not cover ---

TEST_F(UsbModelNoAccess, TheDeviceIsCountedButRefusedAndTheRefusalReported) {
    LibftdiDriver driver;
    std::uint32_t count = 0;
    ASSERT_EQ(driver.ListDevices(&count), kFtOk);
    EXPECT_EQ(count, 1u);  // counting opens nothing
    EXPECT_EQ(driver.OpenEx(kDescription), kFtDeviceNotOpened);
    EXPECT_TRUE(driver.AccessDenied());
    EXPECT_THAT(UsbLog(), ElementsAre(HasSubstr("open refused: no permission")));
}

// --- another chip of the family beside ours, ours on a product ID of its own ---

TEST_F(UsbModelOtherProduct, EveryChipOfTheVendorIsCountedAndOursOpenedByItsString) {
    {
        LibftdiDriver driver;
        std::uint32_t count = 0;
        ASSERT_EQ(driver.ListDevices(&count), kFtOk);
        EXPECT_EQ(count, 2u);
        OpenAsTheLinkDoes(driver);
        Send(driver, {0x00, 0x02});
        EXPECT_EQ(Receive(driver), (Bytes{0x00, 0x02, 1, 5, 2, 3}));
    }
    // Ours (port 1) was claimed; the other (port 2) only had its product string read.
    int claims = 0;
    for (const std::string& line : UsbLog()) {
        if (line.find("claim 0") != std::string::npos) {
            ++claims;
            EXPECT_EQ(line.rfind("200-1 ", 0), 0u) << line;
        }
        if (line.rfind("200-2 ", 0) == 0) {
            EXPECT_THAT(line, ::testing::AnyOf(HasSubstr("open"), HasSubstr("close"))) << line;
        }
    }
    EXPECT_EQ(claims, 1);
}

// --- an unplug as block 1 arrives, back a second later ---

TEST_F(UsbModelUnplug, TransfersFailOnceTheDeviceIsGoneAndItIsFoundAgainAsANewDevice) {
    LibftdiDriver driver;
    OpenAsTheLinkDoes(driver);
    Bytes block{0x02, 0x02, 0x00, 0x00};
    block.resize(68, 0x11);
    Send(driver, block);
    EXPECT_EQ(Receive(driver), Bytes{0x02});
    block[2] = 0x40;
    Send(driver, block);  // the device drops off the bus as this block arrives
    std::uint32_t queued = 0;
    EXPECT_NE(driver.GetQueueStatus(&queued), kFtOk);
    // Releasing the interface of a gone device fails, as the link expects of any close; the
    // handle goes all the same.
    driver.Close();
    EXPECT_EQ(driver.Close(), kFtInvalidHandle);
    std::uint32_t count = 99;
    ASSERT_EQ(driver.ListDevices(&count), kFtOk);
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(PollUntil([&] { return driver.ListDevices(&count) == kFtOk && count == 1; }));
    OpenAsTheLinkDoes(driver);
    Send(driver, {0x00, 0x02});
    EXPECT_EQ(Receive(driver), (Bytes{0x00, 0x02, 1, 5, 2, 3}));
    EXPECT_EQ(driver.Close(), kFtOk);
    // The new enumeration starts with the serial driver bound again: the open detaches it anew.
    int detaches = 0;
    for (const std::string& line : UsbLog()) detaches += line.find("detach 0") != std::string::npos;
    EXPECT_EQ(detaches, 2);
}

// --- a reply longer than a packet, with a timer longer than the read time-out ---

// The chip sends the reply's first 248 bytes in full packets at once and holds its tail for the
// 255 ms timer, so the 100 ms read times out with those packets received: they are kept, and the
// tail follows in a later read.
TEST_F(UsbModelLongReply, PacketsThatCameBeforeAReadTimedOutAreKept) {
    LibftdiDriver driver;
    OpenAsTheLinkDoes(driver);
    ASSERT_EQ(driver.SetLatencyTimer(255), kFtOk);
    Send(driver, {0x00, 0x02});  // its reply is padded with zeros to 251 bytes
    Bytes padded{0x00, 0x02, 1, 5, 2, 3};
    padded.resize(251, 0x00);
    const Bytes frame = EncodeFrame(padded);
    ASSERT_GT(frame.size(), 4u * 62u);
    Bytes got;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (got.size() < frame.size() && std::chrono::steady_clock::now() < end) {
        std::uint32_t queued = 0;
        ASSERT_EQ(driver.GetQueueStatus(&queued), kFtOk);
        if (got.empty() && queued > 0) {
            EXPECT_EQ(queued, 4u * 62u);
        }
        Bytes chunk(queued);
        std::uint32_t n = 0;
        driver.Read(chunk.data(), queued, &n);
        got.insert(got.end(), chunk.begin(), chunk.begin() + n);
    }
    EXPECT_EQ(got, frame);
}

}  // namespace
}  // namespace qrt::test
