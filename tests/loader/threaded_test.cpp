// The loader client and its plain pump with a second thread playing the link: the mailbox
// hand-over in real time, and the pump's sleep and wake-up.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "loader/protocol.h"
#include "tests/loader/loader_doubles.h"

namespace qrt::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(PlainPump, AWakeBeforeProcessIsNotLost) {
    PlainPump pump;
    pump.Wake();
    const auto start = Clock::now();
    pump.Process(10s);
    EXPECT_LT(Clock::now() - start, 5s);
}

TEST(PlainPump, ProcessSleepsUntilMaxWaitOrAWake) {
    PlainPump pump;
    auto start = Clock::now();
    pump.Process(30ms);
    EXPECT_GE(Clock::now() - start, 30ms);

    std::atomic<bool> woken{false};
    std::thread waker([&] {
        std::this_thread::sleep_for(20ms);
        woken = true;
        pump.Wake();
    });
    start = Clock::now();
    pump.Process(10s);
    const auto took = Clock::now() - start;
    waker.join();
    EXPECT_TRUE(woken.load());
    EXPECT_LT(took, 5s);
}

// A link thread that serves requests the way USBThread does: it writes a raised request,
// lowers TxRequest, stores the reply in RxBuf and raises RxReady, waking the pump after each.
class EchoLink {
public:
    EchoLink(USBThread& mailbox, EventPump& pump)
        : m_mailbox(mailbox), m_pump(pump), m_thread([this] { Run(); }) {}
    ~EchoLink() {
        m_stop = true;
        m_thread.join();
    }
    std::vector<Bytes> Written() {
        std::lock_guard lock(m_mutex);
        return m_written;
    }

private:
    void Run() {
        while (!m_stop) {
            if (m_mailbox.TxRequest.load(std::memory_order_acquire) == kFalse) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            const Bytes request(m_mailbox.TxBuf.begin(), m_mailbox.TxBuf.begin() + m_mailbox.TxLen);
            {
                std::lock_guard lock(m_mutex);
                m_written.push_back(request);
            }
            m_mailbox.TxRequest.store(kFalse, std::memory_order_release);
            m_pump.Wake();
            Bytes reply;
            switch (request[0]) {
                case protocol::kCmdVersionOrRestart:
                    if (request[1] == protocol::kParamRestart) continue;
                    reply = {0x00, 0x02, 1, 3, 2, 10};
                    break;
                case protocol::kCmdCheck:
                    reply = {0x01, 0, 0, 0, 0xFE};
                    break;
                case protocol::kCmdWriteBlock:
                    reply = {0x02};
                    break;
                case protocol::kCmdWriteRecord:
                    reply = {0x04};
                    break;
                default:
                    continue;  // the greeting is not answered
            }
            std::this_thread::sleep_for(1ms);
            for (std::size_t i = 0; i < USBThread::kBufSize; ++i) {
                m_mailbox.RxBuf[i].store(i < reply.size() ? reply[i] : 0,
                                         std::memory_order_relaxed);
            }
            m_mailbox.RxReady.store(kTrue, std::memory_order_release);
            m_pump.Wake();
        }
    }

    USBThread& m_mailbox;
    EventPump& m_pump;
    std::mutex m_mutex;
    std::vector<Bytes> m_written;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(LoaderClientThreaded, AWholeExchangeWithALinkOnAnotherThread) {
    IdleDriver driver;
    USBThread mailbox(driver);
    PlainPump pump;
    TestClient client(SystemPacer(), pump);
    client.LoadImage();
    client.Link = &mailbox;
    EchoLink link(mailbox, pump);

    const auto start = Clock::now();
    EXPECT_EQ(client.Greet(), kTrue);
    EXPECT_EQ(client.ReadVers(), kTrue);
    EXPECT_EQ(RxBytes(mailbox, 6), (Bytes{0x00, 0x02, 1, 3, 2, 10}));
    for (std::uint32_t block = 0; block < 16; ++block) {
        ASSERT_EQ(client.WriteMem(block * 64, 64), kTrue) << block;
    }
    EXPECT_EQ(client.ReadCheck(client.ImageSize), kTrue);
    EXPECT_EQ(client.WriteVers(2, 10), kTrue);
    client.Reset();
    EXPECT_TRUE(client.WaitRequestWritten(1000ms));
    EXPECT_TRUE(client.messages.empty());
    // Each reply wakes the pump: 21 exchanges take milliseconds, not a time-out each.
    EXPECT_LT(Clock::now() - start, 10s);

    const std::vector<Bytes> written = link.Written();
    ASSERT_EQ(written.size(), 2u + 16u + 3u);
    EXPECT_EQ(written[0], Bytes(kTestLoader.greeting.begin(), kTestLoader.greeting.end()));
    EXPECT_EQ(written[1], (Bytes{0x00, 0x02}));
    for (std::size_t block = 0; block < 16; ++block) {
        const Bytes& w = written[2 + block];
        ASSERT_EQ(w.size(), 68u);
        EXPECT_EQ(w[2], static_cast<std::uint8_t>((block * 64) & 0xFF));
        EXPECT_TRUE(std::equal(w.begin() + 4, w.end(), client.Image.begin() + block * 64));
    }
    EXPECT_EQ(written.back(), (Bytes{0x00, 0x00}));
}

}  // namespace
}  // namespace qrt::test
