// Fuzz target: any payload through the encoder, checked against the frame's layout, then back
// through the decoder; and the same payload through USBThread's SendFrame.
//   input   the payload (any length; past the request area SendFrame cuts it)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/frame_codec.h"
#include "link/usb_thread.h"
#include "tests/fuzz/reference_decoder.h"
#include "tests/support/fake_pacer.h"
#include "tests/support/scripted_driver.h"

using Bytes = std::vector<std::uint8_t>;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4 * qrt::kMaxPayload) return 0;
    const Bytes payload(data, data + size);
    const Bytes frame = qrt::EncodeFrame(payload);

    // Layout: start pair, escaped body, end byte; two start bytes in a row only at the head.
    QRT_FUZZ_CHECK(frame.size() >= 4 && frame.size() <= 2 + 2 * (size + 1) + 1);
    QRT_FUZZ_CHECK(frame[0] == 0x0F && frame[1] == 0x0F && frame.back() == 0x04);
    for (std::size_t i = 1; i + 1 < frame.size(); ++i) {
        QRT_FUZZ_CHECK(!(frame[i] == 0x0F && frame[i + 1] == 0x0F));
    }
    Bytes body;
    for (std::size_t i = 2; i + 1 < frame.size(); ++i) {
        std::uint8_t b = frame[i];
        if (b == 0x05) {
            QRT_FUZZ_CHECK(i + 2 < frame.size());
            b = frame[++i];
            QRT_FUZZ_CHECK(b == 0x0F || b == 0x05 || b == 0x04);
        } else {
            QRT_FUZZ_CHECK(b != 0x0F && b != 0x04);
        }
        body.push_back(b);
    }
    QRT_FUZZ_CHECK(body.size() == size + 1);
    QRT_FUZZ_CHECK(std::equal(payload.begin(), payload.end(), body.begin()));
    unsigned sum = 0;
    for (std::uint8_t b : body) sum += b;
    QRT_FUZZ_CHECK(sum % 256 == 0);

    // The span form into a buffer of exactly the frame's length writes nothing past it.
    auto exact = std::make_unique<std::uint8_t[]>(frame.size());
    QRT_FUZZ_CHECK(qrt::EncodeFrame(payload, {exact.get(), frame.size()}) == frame.size());
    QRT_FUZZ_CHECK(std::equal(frame.begin(), frame.end(), exact.get()));

    // Back through the decoder: good when payload and checksum fit the receive area, otherwise
    // overlong at the first byte that does not fit; nothing else in the frame ends it.
    qrt::FrameDecoder decoder;
    std::size_t results = 0;
    qrt::FrameDecoder::Result last = qrt::FrameDecoder::Result::NeedMore;
    for (std::uint8_t b : frame) {
        const auto r = decoder.Feed(b);
        if (r == qrt::FrameDecoder::Result::NeedMore) continue;
        ++results;
        last = r;
        if (r == qrt::FrameDecoder::Result::Good) {
            QRT_FUZZ_CHECK(decoder.Stored() == body.size());
            QRT_FUZZ_CHECK(std::equal(body.begin(), body.end(), decoder.Area()));
        }
    }
    QRT_FUZZ_CHECK(results == 1);
    QRT_FUZZ_CHECK(last == (body.size() <= qrt::kRxAreaSize ? qrt::FrameDecoder::Result::Good
                                                            : qrt::FrameDecoder::Result::Overlong));

    // SendFrame writes the frame of the request area's first min(size, 251) bytes.
    qrt::test::ScriptedDriver driver;
    qrt::test::FakePacer pacer;
    auto link = std::make_unique<qrt::USBThread>(driver, pacer);
    QRT_FUZZ_CHECK(driver.OpenEx(qrt::kDeviceDescription) == qrt::kFtOk);
    const std::size_t n = std::min(size, qrt::USBThread::kBufSize);
    std::copy_n(payload.begin(), n, link->TxBuf.begin());
    link->TxRequest.store(qrt::kTrue, std::memory_order_release);
    link->SendFrame(static_cast<std::uint16_t>(size));
    const auto writes = driver.Writes();
    QRT_FUZZ_CHECK(writes.size() == 1);
    QRT_FUZZ_CHECK(writes[0] == qrt::EncodeFrame(Bytes(payload.begin(), payload.begin() + n)));
    QRT_FUZZ_CHECK(link->TxRequest.load() == qrt::kFalse);
    return 0;
}
