// The link thread driving the libftdi back-end over the fake libftdi: open, a request raised
// before the open goes out, a reply arriving in pieces lands in RxBuf, and every libftdi call
// comes from the link thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "fake_libftdi.h"
#include "link/frame_codec.h"
#include "link/libftdi/libftdi_driver.h"
#include "link/usb_thread.h"
#include "tests/support/test_helpers.h"

namespace qrt::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

TEST(LibftdiLinkTest, LinkThreadExchangesAFrameThroughTheBackEnd) {
    FakeLibftdi fake;
    const LibftdiApi api = FakeLibftdi::Api();
    FakeDevice& device = fake.AddDevice();
    const std::vector<std::uint8_t> request = {0x00, 0x00};
    const std::vector<std::uint8_t> reply = {0x00, 0x02, 0x0A};
    const std::vector<std::uint8_t> replyFrame = EncodeFrame(reply);
    // The device answers a request in two pieces with an empty poll between them.
    fake.onWrite = [&](const std::vector<std::uint8_t>&) {
        fake.reads.push_back({{replyFrame.begin(), replyFrame.begin() + 3}});
        fake.reads.push_back({{}});
        fake.reads.push_back({{replyFrame.begin() + 3, replyFrame.end()}});
    };

    {
        LibftdiDriver driver(api);
        USBThread link(driver);
        std::copy(request.begin(), request.end(), link.TxBuf.begin());
        link.TxLen = static_cast<std::uint16_t>(request.size());
        link.TxRequest.store(kTrue, std::memory_order_release);  // before any device is open
        link.Start();
        const bool replied =
            PollUntil([&] { return link.RxReady.load(std::memory_order_acquire) != kFalse; });
        const bool connected = link.Connected.load(std::memory_order_acquire) != kFalse;
        link.Terminate();
        link.WaitFor();
        ASSERT_TRUE(replied);
        EXPECT_TRUE(connected);

        std::vector<std::uint8_t> stored;
        for (std::size_t i = 0; i < reply.size() + 1; ++i) stored.push_back(link.RxBuf[i].load());
        std::vector<std::uint8_t> expected = reply;
        expected.push_back(FrameChecksum(reply));
        EXPECT_THAT(stored, ElementsAreArray(expected));
        EXPECT_EQ(link.RxBuf[reply.size() + 1].load(), 0);
        EXPECT_THAT(fake.written, ElementsAreArray(EncodeFrame(request)));
        EXPECT_EQ(link.TxRequest.load(), kFalse);

        // Time-outs were set before the first read; the stop closed the device.
        EXPECT_THAT(fake.readTimeouts, Each(100));
        EXPECT_THAT(fake.writeTimeouts, Each(100));
        EXPECT_EQ(fake.Count("ftdi_usb_reset"), 1);
        EXPECT_THAT(fake.latencies, ElementsAre(2));
        EXPECT_TRUE(device.kernelDriverBound);

        // One thread, the link thread, used the libftdi context.
        ASSERT_FALSE(fake.callThreads.empty());
        const std::thread::id linkThread = fake.callThreads.front();
        EXPECT_NE(linkThread, std::this_thread::get_id());
        EXPECT_THAT(fake.callThreads, Each(linkThread));
    }
    EXPECT_EQ(fake.calls.back(), "ftdi_free");
    EXPECT_THAT(fake.misuses, IsEmpty());
    EXPECT_EQ(fake.liveLists, 0);
    EXPECT_EQ(fake.liveHandles, 0);
}

}  // namespace
}  // namespace qrt::test
