// The chip's receive FIFO and latency timer on their own: when a packet goes out, what it holds,
// and the host that always asks for packets, on times given by the test.
#include "sim/chip_fifo.h"

#include <gtest/gtest.h>

namespace qrt::sim {
namespace {

using namespace std::chrono_literals;
using TimePoint = ChipFifo::TimePoint;
using Bytes = std::vector<std::uint8_t>;

// Times from a fixed origin, so the numbers in a test read as milliseconds after the open.
const TimePoint kT0 = TimePoint(std::chrono::hours(1));
TimePoint At(std::chrono::nanoseconds offset) { return kT0 + offset; }

Bytes Counting(std::size_t n, std::uint8_t first = 0) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
    return b;
}

void PushAll(ChipFifo& fifo, const Bytes& bytes, TimePoint at) {
    for (std::uint8_t b : bytes) fifo.Push(b, at);
}

TEST(ChipFifo, AShortReplyWaitsForTheTimerAndThenComesInOneShortPacket) {
    ChipFifo fifo;
    fifo.RestartTimer(At(0ms));  // the open
    EXPECT_EQ(fifo.Latency(), 16ms);
    PushAll(fifo, Counting(11), At(3ms));
    // Asked for at 1 ms: the chip answers when its timer runs out, 16 ms after the open.
    EXPECT_EQ(fifo.PacketDue(At(1ms)), At(16ms));
    EXPECT_EQ(fifo.SendPacket(At(16ms)), Counting(11));
    // The timer restarted with that packet: the next one, status bytes only, 16 ms later.
    EXPECT_EQ(fifo.PacketDue(At(16ms)), At(32ms));
    EXPECT_TRUE(fifo.SendPacket(At(32ms)).empty());
}

TEST(ChipFifo, A62ByteFullPacketGoesAtOnceAndTheRestWaitsForTheTimer) {
    ChipFifo fifo;
    fifo.RestartTimer(At(0ms));
    PushAll(fifo, Counting(70), At(5ms));
    EXPECT_EQ(fifo.PacketDue(At(0ms)), At(5ms));
    EXPECT_EQ(fifo.SendPacket(At(5ms)), Counting(62));
    EXPECT_EQ(fifo.PacketDue(At(5ms)), At(21ms));
    EXPECT_EQ(fifo.SendPacket(At(21ms), 4), Counting(4, 62));  // a host with room for four
    EXPECT_EQ(fifo.SendPacket(fifo.PacketDue(At(21ms))), Counting(4, 66));
    EXPECT_EQ(fifo.Size(), 0u);
}

TEST(ChipFifo, ATimerThatRanOutUnaskedAnswersTheNextRequestAtOnce) {
    ChipFifo fifo;
    fifo.SetLatency(2ms, At(0ms));
    PushAll(fifo, {0xAA}, At(1ms));
    PushAll(fifo, {0xBB}, At(9ms));  // comes after the host asked
    EXPECT_EQ(fifo.PacketDue(At(8ms)), At(8ms));
    EXPECT_EQ(fifo.SendPacket(At(8ms)), Bytes{0xAA});
    // A byte is never earlier than the one before it.
    fifo.Push(0xCC, At(4ms));
    EXPECT_EQ(fifo.LastArrival(), At(9ms));
    EXPECT_EQ(fifo.ArrivedBy(At(8ms)), 0u);
    EXPECT_EQ(fifo.ArrivedBy(At(9ms)), 2u);
    fifo.Clear();
    EXPECT_EQ(fifo.Size(), 0u);
}

TEST(ChipFifo, AHostThatAlwaysAsksGetsEachReplyAtTheFirstExpiryAfterItArrived) {
    struct Case {
        std::chrono::milliseconds latency;
        std::chrono::microseconds arrival;
        std::chrono::microseconds delivered;  // the expiry that carries it
    };
    for (const Case c : {Case{2ms, 3500us, 4000us}, Case{2ms, 4000us, 4000us},
                         Case{16ms, 1us, 16000us}, Case{16ms, 16001us, 32000us},
                         // after a long idle: many status-only periods skipped at once
                         Case{2ms, 5001500us, 5002000us}}) {
        SCOPED_TRACE(c.arrival.count());
        ChipFifo fifo;
        fifo.SetLatency(c.latency, At(0ms));
        PushAll(fifo, Counting(6), At(c.arrival));
        std::deque<std::uint8_t> host;
        fifo.DeliverUntil(At(c.delivered - 1us), host);
        EXPECT_TRUE(host.empty());
        fifo.DeliverUntil(At(c.delivered), host);
        EXPECT_EQ(Bytes(host.begin(), host.end()), Counting(6));
        // The timer restarted at that packet.
        EXPECT_EQ(fifo.PacketDue(At(c.delivered)), At(c.delivered + c.latency));
    }
}

TEST(ChipFifo, AHostThatAlwaysAsksGetsALongReplyInFullPacketsThenTheTail) {
    ChipFifo fifo;
    fifo.SetLatency(16ms, At(0ms));
    PushAll(fifo, Counting(200), At(1ms));
    std::deque<std::uint8_t> host;
    fifo.DeliverUntil(At(1ms), host);
    EXPECT_EQ(host.size(), 186u);  // three full packets at once
    fifo.DeliverUntil(At(16ms), host);
    EXPECT_EQ(host.size(), 186u);  // the timer restarted with the last full packet at 1 ms
    fifo.DeliverUntil(At(17ms), host);
    EXPECT_EQ(Bytes(host.begin(), host.end()), Counting(200));
}

}  // namespace
}  // namespace qrt::sim
