// The link thread's body, its frame encoder and decoder wrappers and its thread control.
#include "link/usb_thread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace qrt {

USBThread::USBThread(FtDriver& driver, Pacer& pacer)
    : m_driver(driver),
      m_pacer(pacer),
      m_inBuf(new std::uint8_t[kDriverBufSize]()),
      m_outBuf(new std::uint8_t[kDriverBufSize]()) {}

USBThread::~USBThread() {
    if (m_thread.joinable()) {
        Terminate();
        m_thread.join();
    }
}

void USBThread::Start() {
    if (m_freeOnTerminate) {
        // The body deletes the object when it ends; nobody joins it.
        std::thread(&USBThread::Run, this).detach();
    } else {
        m_thread = std::thread(&USBThread::Run, this);
    }
}

void USBThread::SetLatencyTimer(std::chrono::milliseconds timer) {
    m_latencyTimer = std::clamp(timer, std::chrono::milliseconds(0), kMaxLatencyTimer);
}

void USBThread::WaitFor() {
    if (m_thread.joinable()) m_thread.join();
}

void USBThread::Run(USBThread* self) {
#if defined(__linux__)
    // Named, so a program with several links shows them apart (top -H, /proc/PID/task).
    pthread_setname_np(pthread_self(), "qrt-link");
#endif
    self->ApplyPriority();
    self->Execute();
    if (self->m_freeOnTerminate) {
        std::function<void()> done = std::move(self->m_onFinished);
        delete self;
        if (done) done();
        return;
    }
    self->m_finished.store(true, std::memory_order_release);
    if (self->m_onFinished) self->m_onFinished();
}

void USBThread::ApplyPriority() {
    if (m_priority == Priority::Normal) return;
#if defined(_WIN32)
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#elif defined(__linux__)
    // Under SCHED_OTHER thread priorities do nothing; the nice value is per thread on Linux,
    // so one step lower applies to the link thread alone.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, tid);
    if (errno == 0) setpriority(PRIO_PROCESS, tid, nice + 1);
#endif
}

void USBThread::ZeroFill(std::uint8_t* buffer, std::int32_t lastIndex) {
    if (lastIndex < 0) return;
    std::memset(buffer, 0, static_cast<std::size_t>(lastIndex) + 1);
}

void USBThread::ClearDriverBuffer(std::uint8_t* buffer, std::size_t& used) {
    // Writing all 64 KiB twice an exchange was a measurable part of the link thread's work with
    // many devices (and pushed every other link's data out of the processor's caches).
    ZeroFill(buffer, static_cast<std::int32_t>(used) - 1);
    used = 0;
}

bool USBThread::OpenByDescription() {
    // The description goes to the driver from a 50-byte buffer: at most 49 characters and NUL.
    m_description.fill('\0');
    std::strncpy(m_description.data(), qrt::kDeviceDescription, kDescriptionBufSize - 1);
    return m_driver.OpenEx(m_description.data()) == kFtOk;
}

void USBThread::CloseDevice(const char* why) {
    Connected.store(kFalse, std::memory_order_release);
    m_driver.Close();
    if (Logging(LinkLog::Level::Info)) {
        m_log->Write(LinkLog::Level::Info,
                     "closed the device" +
                         (NamedSerial().empty() ? std::string() : " " + NamedSerial()) + ": " +
                         why);
    }
}

namespace {

// Why a connection ended, for the log line of its close.
const char* EndOfConnection(std::int32_t result) {
    switch (result) {
        case USBThread::kQueueFailed:
            return "the driver could not report its receive queue; looking for the device again";
        case USBThread::kBadChecksum:
            return "a frame with a wrong checksum arrived; looking for the device again";
        case USBThread::kOverlong:
            return "a frame longer than the receive area arrived; looking for the device again";
        default:
            return "the connection ended; looking for the device again";
    }
}

}  // namespace

std::string USBThread::DeviceNamed() const {
    std::string named = std::string("\"") + qrt::kDeviceDescription + "\"";
    // Several links in one program each say which device they serve.
    if (!NamedSerial().empty()) named += " " + NamedSerial();
    return named;
}

bool USBThread::OpenDevice() {
    if (m_serialNumber.empty()) return OpenByDescription();
    // The driver takes the serial number as a C string, up to its first NUL: one that holds a NUL
    // would name whichever device has the part before it, so it opens none.
    if (m_serialNumber.find('\0') != std::string::npos) return false;
    return m_driver.OpenBySerial(m_serialNumber.c_str()) == kFtOk;
}

void USBThread::RaiseRxReady() {
    RxReady.store(kTrue, std::memory_order_release);
    Wake();
}

void USBThread::SendFrame(std::uint16_t length) {
    // The whole 64 KiB buffer is cleared: only the bytes the last frame was encoded into can be
    // other than zero, so clearing those leaves it as clearing all of it would.
    ClearDriverBuffer(m_outBuf.get(), m_outUsed);
    const std::size_t n = std::min<std::size_t>(length, kBufSize);
    const std::span<const std::uint8_t> payload(TxBuf.data(), n);
    const std::size_t frameLength = EncodeFrame(payload, {m_outBuf.get(), kDriverBufSize});
    m_outUsed = frameLength;
    // Neither the status nor the count written is examined: a failed write shows as a missing
    // reply, which the waiting command turns into its time-out.
    std::uint32_t written = 0;
    const FtStatus status =
        m_driver.Write(m_outBuf.get(), static_cast<std::uint32_t>(frameLength), &written);
    m_lastWriteOk.store(status == kFtOk && written == frameLength, std::memory_order_relaxed);
    if (m_tracer) m_tracer->FrameWritten({m_outBuf.get(), frameLength}, payload);
    // Lowering the flag hands TxBuf and TxLen back to the window.
    TxRequest.store(kFalse, std::memory_order_release);
    Wake();
}

std::int32_t USBThread::ReceiveFrame() {
    FrameDecoder decoder(kRxAreaSize);
    // The whole input buffer is cleared, as for the output buffer: only the bytes reads asked
    // for can be other than zero.
    ClearDriverBuffer(m_inBuf.get(), m_inUsed);
    // Raw bytes of the frame being received, kept only for a tracer. A body is at most
    // kRxAreaSize stored bytes, each at most two on the wire, plus start pair and end byte.
    std::vector<std::uint8_t> raw;
    if (m_tracer) raw.reserve(2 * (kRxAreaSize + 1) + 3);

    // Bytes read since the queue was last found empty (or since the last pause of a flood).
    std::size_t run = 0;
    for (;;) {
        const bool flooded = run >= kFloodRun;
        // P1: a failing queue-status call means the link is broken.
        if (!flooded && m_driver.GetQueueStatus(&m_queueCount) != kFtOk) return kQueueFailed;
        if (flooded || m_queueCount == 0) {
            // P2: a pending request goes out whenever the queue is found empty, also in the
            // middle of an arriving frame, and at least every kFloodRun bytes of a flood.
            if (TxRequest.load(std::memory_order_acquire) != kFalse) SendFrame(TxLen);
            if (Stopping()) return kStopped;
            // P3: nothing to read, or a flood to pace; pause rather than spin.
            m_pacer.Sleep(kQueuePoll);
            run = 0;
            continue;
        }
        ++run;
        // P4: one byte into the first byte of the input buffer. The read's own result is not
        // examined: the queue has just reported a byte, and a failing device shows at the
        // next queue-status call.
        std::uint32_t returned = 0;
        // Whatever it returns, the driver may have written the byte asked for.
        m_inUsed = std::max<std::size_t>(m_inUsed, 1);
        m_driver.Read(m_inBuf.get(), 1, &returned);
        const std::uint8_t byte = m_inBuf[0];

        if (m_tracer) {
            if (!decoder.InBody() && byte != kFrameStart) {
                raw.clear();
            } else if (raw.size() < raw.capacity()) {
                raw.push_back(byte);
            }
        }
        switch (decoder.Feed(byte)) {
            case FrameDecoder::Result::NeedMore:
                continue;
            case FrameDecoder::Result::Good: {
                // The end byte is already in `raw`: it was taken while the decoder was in the body.
                if (m_tracer) {
                    m_tracer->FrameReceived(raw, {decoder.Area(), decoder.Stored()}, kFrameGood);
                }
                // RxBuf changes only here, as a whole: stored bytes, then zeros.
                for (std::size_t i = 0; i < kBufSize; ++i) {
                    RxBuf[i].store(decoder.Area()[i], std::memory_order_relaxed);
                }
                return kFrameGood;
            }
            case FrameDecoder::Result::BadChecksum:
                if (m_tracer) {
                    m_tracer->FrameReceived(raw, {decoder.Area(), decoder.Stored()}, kBadChecksum);
                }
                return kBadChecksum;
            case FrameDecoder::Result::Overlong:
                // Nothing is stored past the receive area; the frame counts as a bad one.
                if (m_tracer) {
                    m_tracer->FrameReceived(raw, {decoder.Area(), decoder.Stored()}, kOverlong);
                }
                return kOverlong;
        }
    }
}

void USBThread::Execute() {
    Connected.store(kFalse, std::memory_order_release);
    // A device that is listed but cannot be opened is tried again every 10 ms; the log says so
    // once for each such run of attempts, not at every one.
    bool openFailing = false;
    for (;;) {
        // Discovery: ask the driver every 10 ms until it reports a device. The count is cleared
        // first, so a failing call reads as no device.
        m_deviceCount = 0;
        while (m_deviceCount < 1) {
            m_pacer.Sleep(kDiscoveryPoll);
            if (Stopping()) return;
            m_driver.ListDevices(&m_deviceCount);
        }
        const bool byDescription = m_serialNumber.empty();
        m_namedSerial.clear();
        // Not now: discovery's pause, then the count and the question again.
        if (byDescription && m_openHooks.before && !m_openHooks.before(m_deviceCount)) continue;
        if (!OpenDevice()) {
            Connected.store(kFalse, std::memory_order_release);
            if (!openFailing && Logging(LinkLog::Level::Detail)) {
                m_log->Write(LinkLog::Level::Detail,
                             "the driver lists " + std::to_string(m_deviceCount) +
                                 " device(s), but " + DeviceNamed() +
                                 " could not be opened; trying again every " +
                                 std::to_string(kDiscoveryPoll.count()) + " ms");
            }
            openFailing = true;
            continue;
        }
        openFailing = false;
        Connected.store(kTrue, std::memory_order_release);
        m_driver.SetTimeouts(kReadTimeoutMs, kWriteTimeoutMs);
        m_driver.ResetDevice();
        // After the reset, so nothing the reset does can undo it. Like the two calls before it,
        // a failure (or a driver that does not offer the call) changes nothing for the link.
        if (m_latencyTimer.count() != 0) {
            m_driver.SetLatencyTimer(static_cast<std::uint8_t>(m_latencyTimer.count()));
        }
        if (byDescription && m_openHooks.opened) m_namedSerial = m_openHooks.opened(m_deviceCount);
        if (Logging(LinkLog::Level::Info)) {
            m_log->Write(
                LinkLog::Level::Info,
                "opened " + DeviceNamed() + ", latency timer " +
                    (m_latencyTimer.count() != 0 ? std::to_string(m_latencyTimer.count()) + " ms"
                                                 : std::string("left as the chip has it")));
        }

        // Service loop.
        for (;;) {
            if (Stopping()) {
                if (m_onReleased) m_onReleased();
                CloseDevice("the program is done with it");
                return;
            }
            const std::int32_t result = ReceiveFrame();
            if (result == kStopped) continue;  // closed at the top of the loop
            if (result != kFrameGood) {
                // A broken link or a bad frame ends the connection; look for the device again.
                CloseDevice(EndOfConnection(result));
                break;
            }
            RaiseRxReady();
            m_pacer.Sleep(kQueuePoll);
            if (TxRequest.load(std::memory_order_acquire) != kFalse) SendFrame(TxLen);
        }
    }
}

}  // namespace qrt
