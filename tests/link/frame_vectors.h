// The link frame's byte vectors, one row each, shared by the codec tests and the tests that run
// the same bytes through USBThread's SendFrame and ReceiveFrame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "link/frame_codec.h"

namespace qrt::test {

using Bytes = std::vector<std::uint8_t>;

struct FrameVector {
    std::string name;
    // The received or sent bytes.
    Bytes wire;
    // The decoder's result at the last byte of `wire` (NeedMore before it).
    FrameDecoder::Result result;
    // The unescaped bytes the decoder stores: payload, then checksum.
    Bytes stored;
    // Where the frame's first start byte stands in `wire` (bytes before it are dropped).
    std::size_t frameStart = 0;
    // When set, the encoder turns this payload into exactly `wire`.
    std::optional<Bytes> payload;
};

inline void PrintTo(const FrameVector& v, std::ostream* os) { *os << v.name; }

inline const std::vector<FrameVector>& FrameVectors() {
    using R = FrameDecoder::Result;
    static const std::vector<FrameVector> rows{
        {"plain",
         {0x0F, 0x0F, 0x00, 0x02, 0xFE, 0x04},
         R::Good,
         {0x00, 0x02, 0xFE},
         0,
         Bytes{0x00, 0x02}},
        {"escaped_payload",
         {0x0F, 0x0F, 0x01, 0x05, 0x04, 0x05, 0x05, 0x05, 0x0F, 0xE7, 0x04},
         R::Good,
         {0x01, 0x04, 0x05, 0x0F, 0xE7},
         0,
         Bytes{0x01, 0x04, 0x05, 0x0F}},
        {"checksum_is_end",
         {0x0F, 0x0F, 0xFC, 0x05, 0x04, 0x04},
         R::Good,
         {0xFC, 0x04},
         0,
         Bytes{0xFC}},
        {"checksum_is_escape",
         {0x0F, 0x0F, 0xFB, 0x05, 0x05, 0x04},
         R::Good,
         {0xFB, 0x05},
         0,
         Bytes{0xFB}},
        {"checksum_is_start",
         {0x0F, 0x0F, 0xF1, 0x05, 0x0F, 0x04},
         R::Good,
         {0xF1, 0x0F},
         0,
         Bytes{0xF1}},
        {"empty_payload", {0x0F, 0x0F, 0x00, 0x04}, R::Good, {0x00}, 0, Bytes{}},
        {"junk_and_lone_start_dropped",
         {0x33, 0x0F, 0x44, 0x0F, 0x0F, 0x01, 0xFF, 0x04},
         R::Good,
         {0x01, 0xFF},
         3,
         std::nullopt},
        {"third_start_is_body",
         {0x0F, 0x0F, 0x0F, 0xF1, 0x04},
         R::Good,
         {0x0F, 0xF1},
         0,
         std::nullopt},
        {"nothing_stored", {0x0F, 0x0F, 0x04}, R::Good, {}, 0, std::nullopt},
        {"escape_before_ordinary_byte",
         {0x0F, 0x0F, 0x05, 0x41, 0xBF, 0x04},
         R::Good,
         {0x41, 0xBF},
         0,
         std::nullopt},
        {"wrong_checksum",
         {0x0F, 0x0F, 0x00, 0x02, 0xFD, 0x04},
         R::BadChecksum,
         {0x00, 0x02, 0xFD},
         0,
         std::nullopt},
    };
    return rows;
}

// The rows the encoder produces from a payload.
inline std::vector<FrameVector> EncodableVectors() {
    std::vector<FrameVector> rows;
    for (const FrameVector& v : FrameVectors()) {
        if (v.payload) rows.push_back(v);
    }
    return rows;
}

}  // namespace qrt::test
