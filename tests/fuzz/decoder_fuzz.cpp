// Fuzz target: the byte-at-a-time frame decoder on arbitrary bytes, compared with the reference
// reading of the rules after every byte.
//   input[0]  the decoder's capacity (0: the 251-byte receive area)
//   rest      the bytes fed
#include <cstddef>
#include <cstdint>

#include "link/frame_codec.h"
#include "tests/fuzz/reference_decoder.h"

using qrt::FrameDecoder;
using qrt::fuzz::Outcome;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t capacity = data[0] == 0 ? qrt::kRxAreaSize : data[0];
    FrameDecoder decoder(capacity);
    qrt::fuzz::ReferenceDecoder model(capacity);
    QRT_FUZZ_CHECK(decoder.Capacity() == capacity);

    for (std::size_t i = 1; i < size; ++i) {
        const FrameDecoder::Result r = decoder.Feed(data[i]);
        const Outcome expected = model.Feed(data[i]);
        QRT_FUZZ_CHECK(decoder.Stored() <= decoder.Capacity());
        unsigned sum = 0;
        for (std::size_t k = 0; k < decoder.Stored(); ++k) sum += decoder.Area()[k];
        switch (r) {
            case FrameDecoder::Result::NeedMore:
                QRT_FUZZ_CHECK(expected == Outcome::More);
                break;
            case FrameDecoder::Result::Good:
                QRT_FUZZ_CHECK(expected == Outcome::Good);
                QRT_FUZZ_CHECK(sum % 256 == 0);
                break;
            case FrameDecoder::Result::BadChecksum:
                QRT_FUZZ_CHECK(expected == Outcome::Bad);
                QRT_FUZZ_CHECK(sum % 256 != 0);
                break;
            case FrameDecoder::Result::Overlong:
                QRT_FUZZ_CHECK(expected == Outcome::Overlong);
                QRT_FUZZ_CHECK(decoder.Stored() == decoder.Capacity());
                break;
        }
        if (r != FrameDecoder::Result::NeedMore) {
            // What a good frame hands on: the stored bytes, then zeros to the end of the area.
            const auto& frame = model.Frame();
            QRT_FUZZ_CHECK(decoder.Stored() == frame.size());
            for (std::size_t k = 0; k < FrameDecoder::kAreaCapacity; ++k) {
                QRT_FUZZ_CHECK(decoder.Area()[k] == (k < frame.size() ? frame[k] : 0));
            }
        }
    }
    return 0;
}
