// Frame encoder and decoder; see frame_codec.h for the byte format.
#include "link/frame_codec.h"

#include <algorithm>

namespace qrt {

std::uint8_t FrameChecksum(std::span<const std::uint8_t> payload) {
    std::uint8_t sum = 0;
    for (std::uint8_t b : payload) sum = static_cast<std::uint8_t>(sum + b);
    return static_cast<std::uint8_t>(0u - sum);
}

namespace {
std::size_t PutEscaped(std::uint8_t b, std::span<std::uint8_t> out, std::size_t pos) {
    if (IsFramingByte(b)) out[pos++] = kFrameEscape;
    out[pos++] = b;
    return pos;
}
}  // namespace

std::size_t EncodeFrame(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out) {
    std::size_t pos = 0;
    out[pos++] = kFrameStart;
    out[pos++] = kFrameStart;
    for (std::uint8_t b : payload) pos = PutEscaped(b, out, pos);
    pos = PutEscaped(FrameChecksum(payload), out, pos);
    out[pos++] = kFrameEnd;
    return pos;
}

std::vector<std::uint8_t> EncodeFrame(std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out(2 + 2 * (payload.size() + 1) + 1);
    out.resize(EncodeFrame(payload, out));
    return out;
}

FrameDecoder::FrameDecoder(std::size_t capacity) : m_capacity(std::min(capacity, kAreaCapacity)) {}

void FrameDecoder::Reset() {
    m_area.fill(0);
    m_stored = 0;
    m_starts = 0;
    m_inBody = false;
    m_escape = false;
    m_done = false;
}

FrameDecoder::Result FrameDecoder::Feed(std::uint8_t byte) {
    if (m_done) Reset();
    if (!m_inBody) {
        // Start search: two consecutive start bytes open the body; anything else restarts the
        // count. Escapes mean nothing here.
        if (byte == kFrameStart) {
            if (++m_starts == 2) m_inBody = true;
        } else {
            m_starts = 0;
        }
        return Result::NeedMore;
    }
    if (!m_escape && byte == kFrameEscape) {
        m_escape = true;
        return Result::NeedMore;
    }
    if (!m_escape && byte == kFrameEnd) {
        m_done = true;
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < m_stored; ++i) sum = static_cast<std::uint8_t>(sum + m_area[i]);
        return sum == 0 ? Result::Good : Result::BadChecksum;
    }
    // Escaped byte, or any ordinary byte (an unescaped 0x0F inside the body is data).
    if (m_stored == m_capacity) {
        m_done = true;
        return Result::Overlong;
    }
    m_area[m_stored++] = byte;
    m_escape = false;
    return Result::NeedMore;
}

}  // namespace qrt
