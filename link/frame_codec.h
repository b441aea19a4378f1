// The link frame: two start bytes, the escaped payload and checksum, one end byte.
//
// Pure code with no I/O, shared by the link thread, the simulated device and the fuzzers.
//   0x0F 0x0F | payload bytes, escaped | checksum, escaped | 0x04
// A payload or checksum byte equal to 0x0F, 0x05 or 0x04 goes out as 0x05 followed by the byte
// itself, unchanged. The checksum makes payload plus checksum sum to 0 modulo 256.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qrt {

inline constexpr std::uint8_t kFrameStart = 0x0F;
inline constexpr std::uint8_t kFrameEscape = 0x05;
inline constexpr std::uint8_t kFrameEnd = 0x04;

// The receive area holds a reply's payload and its checksum byte.
inline constexpr std::size_t kRxAreaSize = 251;
// Largest request payload (the size of the request area).
inline constexpr std::size_t kMaxPayload = 251;
// Start pair, every payload byte and the checksum escaped, end byte.
inline constexpr std::size_t kMaxFrameLength = 2 + 2 * (kMaxPayload + 1) + 1;

constexpr bool IsFramingByte(std::uint8_t b) {
    return b == kFrameStart || b == kFrameEscape || b == kFrameEnd;
}

// Two's complement of the 8-bit sum of the payload.
std::uint8_t FrameChecksum(std::span<const std::uint8_t> payload);

// Writes the frame for `payload` into `out` and returns its length. `out` must hold at least
// 2 + 2 * (payload.size() + 1) + 1 bytes; nothing beyond the frame is touched.
std::size_t EncodeFrame(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out);
std::vector<std::uint8_t> EncodeFrame(std::span<const std::uint8_t> payload);

// Byte-at-a-time decoder. Bytes before two consecutive start bytes are dropped; inside the body
// an escape makes the next byte data whatever its value, and an unescaped end byte closes the
// frame. The stored bytes are the payload followed by its checksum byte.
class FrameDecoder {
public:
    enum class Result {
        NeedMore,     // the frame is not complete yet
        Good,         // end byte seen, stored bytes sum to 0 modulo 256
        BadChecksum,  // end byte seen, stored bytes do not sum to 0
        Overlong,     // the body would store more bytes than the area holds; nothing past it
    };

    // `capacity`: how many unescaped bytes a frame may store (at most kAreaCapacity).
    explicit FrameDecoder(std::size_t capacity = kRxAreaSize);

    // Takes one byte. After a final result (anything but NeedMore) the next byte starts a new
    // frame search.
    Result Feed(std::uint8_t byte);
    void Reset();

    // The stored bytes, then zeros to the end of the area (the area is cleared at each frame).
    const std::uint8_t* Area() const { return m_area.data(); }
    std::size_t Stored() const { return m_stored; }
    std::size_t Capacity() const { return m_capacity; }
    bool InBody() const { return m_inBody; }

    static constexpr std::size_t kAreaCapacity = 256;

private:
    std::array<std::uint8_t, kAreaCapacity> m_area{};
    std::size_t m_capacity;
    std::size_t m_stored = 0;
    int m_starts = 0;
    bool m_inBody = false;
    bool m_escape = false;
    bool m_done = false;
};

}  // namespace qrt
