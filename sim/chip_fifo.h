// The FT232R's receive side: the bytes the device sends over its serial line wait in the chip
// until a USB bulk-in packet carries them to the host. A packet is 64 bytes at most: two
// modem-status bytes, then up to 62 data bytes. The chip sends one
//   - at once when 62 bytes are waiting (a full packet), and
//   - when its latency timer runs out, with whatever is waiting: a short packet, or the two
//     status bytes alone when nothing is.
// The timer restarts with every packet sent, and at an open or a reset. A packet can only go
// out when the host asks for one (an IN token): a timer that ran out while the host was not
// asking makes the chip answer the next request at once.
//
// Pure bookkeeping on times given by the caller (no clock, no thread, no lock), so the
// simulated device and the USB-level chip model share one set of rules.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

namespace qrt::sim {

class ChipFifo {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    static constexpr std::size_t kPacketSize = 64;
    static constexpr std::size_t kStatusSize = 2;
    static constexpr std::size_t kPacketData = kPacketSize - kStatusSize;
    // The chip's latency timer after power-on. It keeps a value the host sets until the device
    // leaves the bus (the vendor's driver reads it at each open but does not set it).
    static constexpr std::chrono::milliseconds kDefaultLatency{16};

    // A byte from the device's serial line, in the chip from `arrival` on. Arrival times never
    // go back along the queue: a byte is never earlier than the one before it.
    void Push(std::uint8_t value, TimePoint arrival);
    // The time the last byte queued arrives (the epoch while the queue is empty).
    TimePoint LastArrival() const;
    // Drops every byte, arrived or still on the way.
    void Clear();
    std::size_t Size() const { return m_bytes.size(); }
    // Bytes in the chip by `now`.
    std::size_t ArrivedBy(TimePoint now) const;
    // Takes up to `n` of the bytes in the chip by `now`, regardless of the timer (a chip modelled
    // without one).
    std::vector<std::uint8_t> TakeArrived(TimePoint now, std::size_t n);

    // The timer: a new value restarts it. At least 1 ms.
    void SetLatency(std::chrono::milliseconds latency, TimePoint now);
    std::chrono::milliseconds Latency() const { return m_latency; }
    void RestartTimer(TimePoint now);

    // When the chip answers a host that asks for a packet from `from` on: at `from` itself when
    // the timer has run out by then or a full packet is waiting, otherwise at the timer's expiry
    // or when the 62nd byte arrives, whichever is first.
    TimePoint PacketDue(TimePoint from) const;
    // Sends the packet due at `at` (a time PacketDue gave): the data bytes in the chip by then,
    // at most `maxData`. The timer restarts at `at`.
    std::vector<std::uint8_t> SendPacket(TimePoint at, std::size_t maxData = kPacketData);

    // For a host that always has a request for a packet waiting (the vendor's driver keeps
    // bulk-in transfers queued all the time): sends every packet due up to `now` and appends
    // their data to `host`. Stretches of status-only packets are skipped in one step.
    void DeliverUntil(TimePoint now, std::deque<std::uint8_t>& host);
    // The same, handing each packet's data to `packet` in turn (empty for status bytes alone; a
    // stretch of status-only packets comes as one).
    void DeliverUntil(TimePoint now,
                      const std::function<void(std::span<const std::uint8_t>)>& packet);

private:
    struct Byte {
        std::uint8_t value;
        TimePoint arrival;
    };

    std::deque<Byte> m_bytes;
    std::chrono::milliseconds m_latency = kDefaultLatency;
    TimePoint m_timerStart{};
};

}  // namespace qrt::sim
