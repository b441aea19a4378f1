// The chip's receive FIFO and latency timer; see chip_fifo.h.
#include "sim/chip_fifo.h"

#include <algorithm>

namespace qrt::sim {

void ChipFifo::Push(std::uint8_t value, TimePoint arrival) {
    if (!m_bytes.empty()) arrival = std::max(arrival, m_bytes.back().arrival);
    m_bytes.push_back({value, arrival});
}

ChipFifo::TimePoint ChipFifo::LastArrival() const {
    return m_bytes.empty() ? TimePoint{} : m_bytes.back().arrival;
}

void ChipFifo::Clear() { m_bytes.clear(); }

std::size_t ChipFifo::ArrivedBy(TimePoint now) const {
    // Arrival times never decrease along the queue, so the arrived bytes are a prefix.
    const auto later = std::find_if(m_bytes.begin(), m_bytes.end(),
                                    [now](const Byte& b) { return b.arrival > now; });
    return static_cast<std::size_t>(later - m_bytes.begin());
}

std::vector<std::uint8_t> ChipFifo::TakeArrived(TimePoint now, std::size_t n) {
    const std::size_t count = std::min(n, ArrivedBy(now));
    std::vector<std::uint8_t> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(m_bytes.front().value);
        m_bytes.pop_front();
    }
    return out;
}

void ChipFifo::SetLatency(std::chrono::milliseconds latency, TimePoint now) {
    m_latency = std::max(latency, std::chrono::milliseconds(1));
    RestartTimer(now);
}

void ChipFifo::RestartTimer(TimePoint now) { m_timerStart = now; }

ChipFifo::TimePoint ChipFifo::PacketDue(TimePoint from) const {
    TimePoint due = m_timerStart + m_latency;
    if (m_bytes.size() >= kPacketData) due = std::min(due, m_bytes[kPacketData - 1].arrival);
    return std::max(due, from);
}

std::vector<std::uint8_t> ChipFifo::SendPacket(TimePoint at, std::size_t maxData) {
    std::vector<std::uint8_t> data = TakeArrived(at, std::min(maxData, kPacketData));
    RestartTimer(at);
    return data;
}

void ChipFifo::DeliverUntil(TimePoint now, std::deque<std::uint8_t>& host) {
    DeliverUntil(now, [&host](std::span<const std::uint8_t> data) {
        host.insert(host.end(), data.begin(), data.end());
    });
}

void ChipFifo::DeliverUntil(TimePoint now,
                            const std::function<void(std::span<const std::uint8_t>)>& packet) {
    for (;;) {
        // Every expiry before the first byte arrives sends status bytes only: jump to the last
        // such expiry that is not later than `now`, as if each had been sent.
        const TimePoint expiry = m_timerStart + m_latency;
        const bool waiting = !m_bytes.empty() && m_bytes.front().arrival <= expiry;
        if (!waiting && expiry <= now) {
            TimePoint bound = now;
            // Stop short of the period in which the first byte arrives: its packet is real.
            if (!m_bytes.empty())
                bound = std::min(bound, m_bytes.front().arrival - std::chrono::nanoseconds(1));
            if (bound >= expiry) {
                const auto periods = (bound - m_timerStart) / m_latency;
                m_timerStart += m_latency * periods;
                packet({});
                continue;
            }
        }
        const TimePoint due = PacketDue(m_timerStart);
        if (due > now) return;
        const std::vector<std::uint8_t> data = SendPacket(due);
        packet(data);
    }
}

}  // namespace qrt::sim
