// Test doubles for the loader client: a driver with no device (so a USBThread that is never
// started serves as a bare mailbox), a manual clock, and a scripted link that plays the link
// thread's part from inside the event pump on simulated time.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/pacer.h"
#include "link/frame_codec.h"
#include "link/ft_driver.h"
#include "link/usb_thread.h"
#include "loader/loader_client.h"
#include "loader/protocol.h"
#include "loader/release.h"

namespace qrt::test {

using Bytes = std::vector<std::uint8_t>;

// No device is ever attached; the mailbox tests never start the thread that would ask.
class IdleDriver final : public FtDriver {
public:
    FtStatus ListDevices(std::uint32_t* count) override {
        *count = 0;
        return kFtOk;
    }
    FtStatus OpenEx(const char*) override { return 2; }
    FtStatus SetTimeouts(std::uint32_t, std::uint32_t) override { return kFtOk; }
    FtStatus ResetDevice() override { return kFtOk; }
    FtStatus GetQueueStatus(std::uint32_t* rxBytes) override {
        *rxBytes = 0;
        return kFtOk;
    }
    FtStatus Read(std::uint8_t*, std::uint32_t, std::uint32_t* returned) override {
        *returned = 0;
        return kFtOk;
    }
    FtStatus Write(const std::uint8_t*, std::uint32_t toWrite, std::uint32_t* written) override {
        *written = toWrite;
        return kFtOk;
    }
    FtStatus Close() override { return kFtOk; }
};

// Simulated milliseconds since the test began; the 32-bit tick is `base` plus that, modulo 2^32.
// Sleep() only moves the clock (and lets a test react through onSleep).
class ManualPacer final : public Pacer {
public:
    explicit ManualPacer(std::uint32_t base = 0x1000) : m_base(base) {}
    void Sleep(std::chrono::milliseconds duration) override {
        sleeps.push_back(duration);
        now += static_cast<std::uint64_t>(duration.count());
        if (onSleep) onSleep();
    }
    std::uint32_t TickCount() override { return m_base + static_cast<std::uint32_t>(now); }

    std::uint64_t now = 0;
    std::vector<std::chrono::milliseconds> sleeps;
    std::function<void()> onSleep;

private:
    std::uint32_t m_base;
};

// The event pump of a window whose only events come from the link: each Process() sleeps on
// simulated time until the link's next event (a request written, a reply stored) or maxWait.
// The link writes a raised request some time after it first sees it, records it, lowers
// TxRequest, and stores the scripted reply for it (if any) a little later, raising RxReady.
class ScriptedLink final : public EventPump {
public:
    ScriptedLink(USBThread& mailbox, ManualPacer& pacer) : m_mailbox(mailbox), m_pacer(pacer) {}

    // Per request seen raised, in order: how long until the link writes it; nullopt: never
    // (no device open). When the list runs out, requests are written 1 ms after being seen.
    std::deque<std::optional<std::uint64_t>> writeDelays;
    // Per written request, in order: the device's reply payload, or nullopt for silence. When
    // the list runs out the device is silent.
    std::deque<std::optional<Bytes>> replies;
    std::uint64_t replyDelay = 2;
    // When set, some message arrives at least this often, ending every Process() by then.
    std::optional<std::uint64_t> messageEvery;

    std::vector<Bytes> written;                    // every request the link wrote
    std::vector<std::chrono::milliseconds> waits;  // maxWait of every Process()
    std::vector<std::uint64_t> processedAt;        // simulated time each Process() returned
    int wakes = 0;

    void Process(std::chrono::milliseconds maxWait) override {
        waits.push_back(maxWait);
        if (!m_writeAt && !m_neverWrite && Raised()) {
            std::optional<std::uint64_t> delay = std::uint64_t{1};
            if (!writeDelays.empty()) {
                delay = writeDelays.front();
                writeDelays.pop_front();
            }
            if (delay) {
                m_writeAt = m_pacer.now + *delay;
            } else {
                m_neverWrite = true;
            }
        }
        std::uint64_t deadline = m_pacer.now + static_cast<std::uint64_t>(maxWait.count());
        if (messageEvery) deadline = std::min(deadline, m_pacer.now + *messageEvery);
        std::optional<std::uint64_t> next;
        for (const auto& at : {m_writeAt, m_replyAt}) {
            if (at && (!next || *at < *next)) next = at;
        }
        if (next && *next <= deadline) {
            m_pacer.now = std::max(m_pacer.now, *next);
            Fire();
        } else {
            m_pacer.now = deadline;
        }
        processedAt.push_back(m_pacer.now);
    }
    void Wake() override { ++wakes; }

    // Stores a frame that nobody asked for, as the link does for every good frame.
    void StoreFrame(const Bytes& payload) {
        Bytes stored = payload;
        stored.push_back(FrameChecksum(payload));
        stored.resize(USBThread::kBufSize, 0);
        for (std::size_t i = 0; i < stored.size(); ++i) {
            m_mailbox.RxBuf[i].store(stored[i], std::memory_order_relaxed);
        }
        m_mailbox.RxReady.store(kTrue, std::memory_order_release);
    }

private:
    bool Raised() const { return m_mailbox.TxRequest.load(std::memory_order_acquire) != kFalse; }

    void Fire() {
        if (m_writeAt && *m_writeAt <= m_pacer.now) {
            m_writeAt.reset();
            written.emplace_back(m_mailbox.TxBuf.begin(),
                                 m_mailbox.TxBuf.begin() + m_mailbox.TxLen);
            m_mailbox.TxRequest.store(kFalse, std::memory_order_release);
            std::optional<Bytes> reply;
            if (!replies.empty()) {
                reply = replies.front();
                replies.pop_front();
            }
            if (reply) {
                m_reply = *reply;
                m_replyAt = m_pacer.now + replyDelay;
            }
        }
        if (m_replyAt && *m_replyAt <= m_pacer.now) {
            m_replyAt.reset();
            StoreFrame(m_reply);
        }
    }

    USBThread& m_mailbox;
    ManualPacer& m_pacer;
    std::optional<std::uint64_t> m_writeAt;
    std::optional<std::uint64_t> m_replyAt;
    bool m_neverWrite = false;
    Bytes m_reply;
};

// A 16,640-byte image of fixed pseudo-random bytes with the check text "FE", so the command
// tests do not depend on which release the build carries.
inline ResourceTable TestResources() {
    static const Bytes image = [] {
        Bytes bytes(16640);
        std::uint32_t state = 12345;
        for (auto& b : bytes) {
            state = state * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(state >> 16);
        }
        return bytes;
    }();
    static constexpr std::uint8_t kCheck[] = {'F', 'E', '\r', '\n'};
    static const Resource table[] = {{"BIN", "HEX", image}, {"BIN", "CHK", kCheck}};
    return table;
}

// The loader bytes of TestRelease: unlike the simulated device's defaults, and with framing
// bytes in them, so a test sees the client send what its release says.
inline constexpr protocol::LoaderBytes kTestLoader{{0x47, 0x0F, 0x52}, 0x5A};

// A release of `resources` (the test image by default), version 2.10, with kTestLoader.
inline Release TestRelease(ResourceTable resources = TestResources()) {
    return {.resources = resources,
            .versionMajor = 2,
            .versionMinor = 10,
            .loader = kTestLoader,
            .kind = ReleaseKind::Firmware};
}

// A loader client whose message box records what it shows and when.
class TestClient final : public LoaderClient {
public:
    TestClient(Pacer& pacer, EventPump& pump, ManualPacer* clock = nullptr,
               const Release& release = TestRelease())
        : LoaderClient(pacer, pump, release,
                       [this](const std::string& text) {
                           messages.push_back(text);
                           messageTimes.push_back(m_clock ? m_clock->now : 0);
                       }),
          m_clock(clock) {}

    std::vector<std::string> messages;
    std::vector<std::uint64_t> messageTimes;

private:
    ManualPacer* m_clock;
};

inline Bytes TxBytes(const USBThread& mailbox) {
    return Bytes(mailbox.TxBuf.begin(), mailbox.TxBuf.begin() + mailbox.TxLen);
}

inline Bytes RxBytes(const USBThread& mailbox, std::size_t n) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = mailbox.RxBuf[i].load();
    return out;
}

}  // namespace qrt::test
