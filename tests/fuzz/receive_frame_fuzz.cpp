// Fuzz target: USBThread's ReceiveFrame over the scripted driver, the bytes arriving in pieces,
// with an optional queue-status failure and an optional request that the window raises at a
// chosen poll. Every call's result, RxBuf after it, the polls it made and the one write of the
// request are compared with the reference reading of the rules.
//   input[0..1]   the poll (1-based, low byte first) whose queue-status call fails; 0: none
//   input[2]      the poll at which the request is raised (0: before the first call)
//   input[3]      length of the request (0: none); above 251 it is cut to the request area
//   next bytes    the request payload (as many as the length, or fewer if the input ends)
//   rest          pieces of received bytes, each a length byte and that many bytes
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/usb_thread.h"
#include "tests/fuzz/reference_decoder.h"
#include "tests/support/fake_pacer.h"
#include "tests/support/scripted_driver.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using qrt::USBThread;
using qrt::fuzz::Outcome;
using qrt::test::Call;

// One poll as the driver will answer it: nothing waiting, or one byte.
struct Poll {
    bool empty;
    std::uint8_t byte;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint64_t failAt = data[0] | (data[1] << 8);
    const std::uint64_t raiseAt = data[2];
    const std::size_t requestLength = data[3];
    std::size_t pos = 4;
    Bytes request(data + pos, data + std::min(size, pos + requestLength));
    pos += request.size();
    std::vector<Bytes> pieces;
    while (pos < size) {
        const std::size_t n = std::min<std::size_t>(data[pos], size - pos - 1);
        pieces.emplace_back(data + pos + 1, data + pos + 1 + n);
        pos += 1 + n;
    }

    qrt::test::ScriptedDriver driver;
    qrt::test::FakePacer pacer;
    auto link = std::make_unique<USBThread>(driver, pacer);
    QRT_FUZZ_CHECK(driver.OpenEx(qrt::kDeviceDescription) == qrt::kFtOk);
    if (failAt) driver.FailQueueStatusAtPoll(failAt);
    driver.ArriveInSteps(pieces);
    // The window's side: payload and length first, the flag last.
    auto raise = [&] {
        std::copy_n(request.begin(), std::min(request.size(), USBThread::kBufSize),
                    link->TxBuf.begin());
        link->TxLen = static_cast<std::uint16_t>(requestLength);
        link->TxRequest.store(qrt::kTrue, std::memory_order_release);
    };
    if (requestLength && raiseAt == 0) raise();
    if (requestLength && raiseAt != 0) {
        driver.SetHook([&](const Call& c) {
            if (c.kind == Call::Kind::GetQueueStatus && driver.Polls() == raiseAt) raise();
        });
    }
    // The owner stops the link once everything has been read.
    pacer.SetHook([&](std::chrono::milliseconds) {
        if (driver.Drained()) link->Terminate();
    });
    for (auto& b : link->RxBuf) b.store(0xA5, std::memory_order_relaxed);

    // The polls the driver will answer, in order: each piece lands at a poll that finds the
    // queue empty, then its bytes come one a poll; after the last piece every poll is empty.
    std::vector<Poll> natural;
    for (const Bytes& piece : pieces) {
        natural.push_back({true, 0});
        for (std::uint8_t b : piece) natural.push_back({false, b});
    }
    std::uint64_t polls = 0;  // polls made so far
    std::size_t next = 0;     // next entry of `natural`
    bool stop = false;        // the owner has asked the link to stop
    bool requestPending = requestLength != 0 && raiseAt == 0;
    std::uint64_t requestSentAtPoll = 0;

    for (;;) {
        // The model's reading of one call.
        qrt::fuzz::ReferenceDecoder model(qrt::kRxAreaSize);
        std::int32_t expected = 0;
        for (bool done = false; !done;) {
            ++polls;
            if (requestLength && polls == raiseAt) requestPending = true;
            if (polls == failAt) {
                expected = USBThread::kQueueFailed;
                break;
            }
            const Poll p = next < natural.size() ? natural[next] : Poll{true, 0};
            ++next;
            if (p.empty) {
                if (requestPending) {
                    requestPending = false;
                    requestSentAtPoll = polls;
                }
                if (stop) {
                    expected = USBThread::kStopped;
                    break;
                }
                if (next >= natural.size()) stop = true;  // drained at this pause
                continue;
            }
            switch (model.Feed(p.byte)) {
                case Outcome::More:
                    break;
                case Outcome::Good:
                    expected = USBThread::kFrameGood;
                    done = true;
                    break;
                case Outcome::Bad:
                    expected = USBThread::kBadChecksum;
                    done = true;
                    break;
                case Outcome::Overlong:
                    expected = USBThread::kOverlong;
                    done = true;
                    break;
            }
        }

        Bytes before;
        for (const auto& b : link->RxBuf) before.push_back(b.load(std::memory_order_relaxed));
        const std::int32_t result = link->ReceiveFrame();
        QRT_FUZZ_CHECK(result == expected);
        QRT_FUZZ_CHECK(driver.Polls() == polls);
        for (std::size_t i = 0; i < USBThread::kBufSize; ++i) {
            const std::uint8_t now = link->RxBuf[i].load(std::memory_order_relaxed);
            if (result == USBThread::kFrameGood) {
                // A good frame replaces RxBuf as a whole: stored bytes, then zeros.
                const auto& frame = model.Frame();
                QRT_FUZZ_CHECK(now == (i < frame.size() ? frame[i] : 0));
            } else {
                QRT_FUZZ_CHECK(now == before[i]);
            }
        }
        if (result == USBThread::kStopped) break;
    }

    // The request went out once, at the first poll from its raising on that found the queue
    // empty, cut to the request area; or never, when the run ended before it was raised.
    const auto calls = driver.Log().Calls();
    std::uint64_t pollsSeen = 0;
    std::size_t writes = 0;
    for (const Call& c : calls) {
        if (c.kind == Call::Kind::GetQueueStatus) ++pollsSeen;
        if (c.kind != Call::Kind::Write) continue;
        ++writes;
        QRT_FUZZ_CHECK(pollsSeen == requestSentAtPoll);
        const std::size_t n = std::min(requestLength, USBThread::kBufSize);
        Bytes payload(link->TxBuf.begin(), link->TxBuf.begin() + n);
        QRT_FUZZ_CHECK(c.bytes == qrt::EncodeFrame(payload));
    }
    QRT_FUZZ_CHECK(writes == (requestSentAtPoll ? 1u : 0u));
    QRT_FUZZ_CHECK(requestPending == false);
    QRT_FUZZ_CHECK(link->TxRequest.load() == qrt::kFalse);
    QRT_FUZZ_CHECK(driver.Misuse().empty());
    return 0;
}
