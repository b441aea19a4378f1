// USBThread: the device link. One worker thread finds the device, opens it by its description,
// reads and checks reply frames and writes request frames. The window and the link thread share
// only the mailbox below; two 32-bit flags hand requests and replies over without a lock.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "base/link_log.h"
#include "base/pacer.h"
#include "link/frame_codec.h"
#include "link/ft_driver.h"

namespace qrt {

// Truth values of the mailbox flags and of the loader commands: 0 or all ones; readers take any
// non-zero value as true.
inline constexpr std::uint32_t kFalse = 0;
inline constexpr std::uint32_t kTrue = 0xFFFFFFFFu;

// Sees every frame the link writes and every frame it receives, on the link thread. An
// implementation must return quickly (append to a buffer); it must not do file I/O here.
class LinkTracer {
public:
    virtual ~LinkTracer() = default;
    virtual void FrameWritten(std::span<const std::uint8_t> frame,
                              std::span<const std::uint8_t> payload) = 0;
    // `raw`: the bytes from the first start byte to the end byte; `stored`: the unescaped
    // payload and checksum; `result`: ReceiveFrame's result for it (0, -4 or -5).
    virtual void FrameReceived(std::span<const std::uint8_t> raw,
                               std::span<const std::uint8_t> stored, std::int32_t result) = 0;
};

class USBThread {
public:
    static constexpr std::size_t kBufSize = 251;
    static constexpr std::size_t kDriverBufSize = 65536;
    static constexpr std::size_t kDescriptionBufSize = 50;
    // The driver's own read and write time-outs, set after each open.
    static constexpr std::uint32_t kReadTimeoutMs = 100;
    static constexpr std::uint32_t kWriteTimeoutMs = 100;
    // Discovery asks the driver for devices every 10 ms; an empty receive queue and each good
    // frame are followed by a 5 ms pause. These pauses keep the thread off the CPU while idle.
    static constexpr std::chrono::milliseconds kDiscoveryPoll{10};
    static constexpr std::chrono::milliseconds kQueuePoll{5};
    // The chip's latency timer, set after the reset of each open. A short reply waits in the
    // chip until the timer runs out (16 ms unless set), and every reply of the loader is short:
    // 2 ms lets each reply go out before the link's next 5 ms poll. 0 leaves the chip's value.
    static constexpr std::chrono::milliseconds kDefaultLatencyTimer{2};
    static constexpr std::chrono::milliseconds kMinLatencyTimer{2};
    static constexpr std::chrono::milliseconds kMaxLatencyTimer{255};
    // A device that never lets its receive queue run dry must not keep the link from a pending
    // request, from the stop flag or from pausing: after this many bytes read in a row the
    // decoder's wait acts as on an empty queue (sends a pending request, honours a stop, pauses
    // 5 ms) before it reads on. It is more than the longest frame the receive area takes on the
    // wire (2 start bytes, 251 stored bytes each escaped, the end byte: 505), so a reply that
    // arrives after an empty poll is still read whole, byte by byte, without a pause.
    static constexpr std::size_t kFloodRun = 512;

    // ReceiveFrame results.
    static constexpr std::int32_t kFrameGood = 0;
    static constexpr std::int32_t kQueueFailed = -1;  // the queue-status call failed
    static constexpr std::int32_t kStopped = -2;      // a stop was requested while waiting
    static constexpr std::int32_t kBadChecksum = -4;  // a frame ended with a wrong checksum
    static constexpr std::int32_t kOverlong = -5;     // a body longer than the receive area

    enum class Priority { Normal, BelowNormal };

    // Created without starting, like the platform thread it stands for: nothing runs until
    // Start(). `driver` and `pacer` must outlive the thread's body.
    explicit USBThread(FtDriver& driver, Pacer& pacer = SystemPacer());
    ~USBThread();
    USBThread(const USBThread&) = delete;
    USBThread& operator=(const USBThread&) = delete;

    // --- thread control (owner) ---
    // Applied on the link thread as its body starts. On Linux below normal is one nice step
    // lower for that thread only; on Windows THREAD_PRIORITY_BELOW_NORMAL.
    void SetPriority(Priority priority) { m_priority = priority; }
    // When set, the object deletes itself once its body ends; the owner must not touch it
    // after asking it to stop.
    void SetFreeOnTerminate(bool free) { m_freeOnTerminate = free; }
    // Called on the link thread right after it raises RxReady or lowers TxRequest, so a
    // sleeping reply wait can wake at once. Set before Start().
    void SetWakeUp(std::function<void()> wake) { m_wake = std::move(wake); }
    // Optional; set before Start().
    void SetTracer(LinkTracer* tracer) { m_tracer = tracer; }
    // Where the link says what it does: each open and close (Info), a device it cannot open and
    // its new attempts (Detail). Optional; set before Start(); must outlive the body.
    void SetLog(LinkLog* log) { m_log = log; }
    // The latency timer set after each open: 0 leaves the chip's own, a value above the largest
    // is taken as the largest. Set before Start().
    void SetLatencyTimer(std::chrono::milliseconds timer);
    std::chrono::milliseconds LatencyTimer() const { return m_latencyTimer; }
    // The one device this link serves, by its serial number: opened by serial number instead of
    // by description. Empty (the default): the first device with the description. Set before
    // Start().
    void SetSerialNumber(std::string serialNumber) { m_serialNumber = std::move(serialNumber); }
    const std::string& SerialNumber() const { return m_serialNumber; }
    // Asked on the link thread around each open by description (no serial number set); either
    // may call the driver (to list the devices). `before`, with the count discovery has just
    // read: false sends the link back to counting instead of opening. `opened`, once the device
    // is open and set up: the serial number the log lines give it, as shown (empty for none).
    // Unset (the default), nothing is asked and the link's calls are its own alone. Set before
    // Start().
    struct OpenHooks {
        std::function<bool(std::uint32_t count)> before;
        std::function<std::string(std::uint32_t count)> opened;
    };
    void SetOpenHooks(OpenHooks hooks) { m_openHooks = std::move(hooks); }
    // Called on the link thread once the body has ended, just before a thread that frees
    // itself deletes the object: lets an owner know when the objects the body used (the
    // driver, the wake-up target) may go. Set before Start().
    void SetOnFinished(std::function<void()> done) { m_onFinished = std::move(done); }
    // Called on the link thread once a stop has ended the service for good, just before the body
    // closes the device: from there on it writes and reads no frame and calls neither the wake-up
    // nor the tracer, only the close with its log line and Connected lowered. An owner may
    // take its run as ended here while the close goes on (FTDI's library can take half a second
    // over it). Not called when the body ends without a device open. Set before Start().
    void SetOnReleased(std::function<void()> released) { m_onReleased = std::move(released); }
    void Start();
    // Sets the stop flag. The body honours it in the service loop, during discovery and
    // opening, and in the decoder's wait for bytes, also under a flood of bytes (at least every
    // kFloodRun bytes).
    void Terminate() { m_stop.store(true, std::memory_order_release); }
    bool Terminated() const { return m_stop.load(std::memory_order_acquire); }
    // Waits for the body to end. Only for a thread that does not free itself.
    void WaitFor();
    // True once the body has returned.
    bool Finished() const { return m_finished.load(std::memory_order_acquire); }

    // --- mailbox ---
    // RxBuf: written by the link thread, as a whole, when a good frame completes and before it
    // raises RxReady; read by the window after it has seen RxReady raised. Bytes are atomic so
    // an unasked-for frame that lands while the window reads is never undefined behaviour.
    std::array<std::atomic<std::uint8_t>, kBufSize> RxBuf{};
    // TxBuf, TxLen: written by the window only while TxRequest is lowered; read by the link
    // thread between seeing TxRequest raised and lowering it. The flag orders both sides.
    std::array<std::uint8_t, kBufSize> TxBuf{};
    // RxReady: raised (release) by the link thread after RxBuf is complete; lowered by the
    // window's wait when it takes the reply (acquire).
    std::atomic<std::uint32_t> RxReady{kFalse};
    // TxRequest: raised (release) by the window after TxBuf and TxLen are complete; lowered
    // (release) by the link thread after the frame is written, handing the area back.
    std::atomic<std::uint32_t> TxRequest{kFalse};
    std::uint16_t TxLen = 0;
    // Connected: written by the link thread, true from a successful open until the connection
    // ends; the window reads it once at start-up.
    std::atomic<std::uint32_t> Connected{kFalse};

    // --- link thread only (public so the tests can drive the steps) ---
    void Execute();
    // Sets bytes 0 to lastIndex of `buffer` to zero; a negative lastIndex clears nothing.
    static void ZeroFill(std::uint8_t* buffer, std::int32_t lastIndex);
    // Clears a whole driver buffer of which only the first `used` bytes can be other than zero,
    // and sets `used` to 0.
    static void ClearDriverBuffer(std::uint8_t* buffer, std::size_t& used);
    // Encodes TxBuf[0 .. length-1] as one frame, writes it with one driver write, then lowers
    // TxRequest. A length above the request area is cut to it, so TxBuf is never overread.
    void SendFrame(std::uint16_t length);
    // Whether the driver took the last frame whole (status 0 and every byte written). The link
    // acts on neither; an owner that has seen TxRequest lowered (acquire) after its last request
    // reads here whether that request really went out, to report it truthfully.
    bool LastWriteOk() const { return m_lastWriteOk.load(std::memory_order_relaxed); }
    // Waits for one whole frame while sending a pending request whenever the receive queue is
    // empty. Returns kFrameGood (the reply is in RxBuf), kQueueFailed, kBadChecksum, kOverlong,
    // or kStopped.
    std::int32_t ReceiveFrame();

private:
    static void Run(USBThread* self);
    void ApplyPriority();
    bool Stopping() const { return m_stop.load(std::memory_order_acquire); }
    void Wake() {
        if (m_wake) m_wake();
    }
    void RaiseRxReady();
    // Opens the device by its description through the 50-byte description buffer.
    bool OpenByDescription();
    bool Logging(LinkLog::Level level) const { return m_log && m_log->Enabled(level); }
    // Closes the device after a connection ends; `why` completes "closed the device: ".
    void CloseDevice(const char* why);
    // By serial number when one is set, otherwise by description.
    bool OpenDevice();
    // The device in log lines: its description, and its serial number when one is set or the
    // open hook named one.
    std::string DeviceNamed() const;
    const std::string& NamedSerial() const {
        return m_serialNumber.empty() ? m_namedSerial : m_serialNumber;
    }

    FtDriver& m_driver;
    Pacer& m_pacer;
    Priority m_priority = Priority::Normal;
    bool m_freeOnTerminate = false;
    std::function<void()> m_wake;
    std::function<void()> m_onFinished;
    std::function<void()> m_onReleased;
    LinkTracer* m_tracer = nullptr;
    LinkLog* m_log = nullptr;
    std::chrono::milliseconds m_latencyTimer = kDefaultLatencyTimer;
    std::string m_serialNumber;
    OpenHooks m_openHooks;
    // The serial number the open hook named for the device opened by description; empty when
    // it named none. Link thread only.
    std::string m_namedSerial;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    // Written by SendFrame before it lowers TxRequest (release), so it is ordered for a reader
    // that has seen the flag lowered.
    std::atomic<bool> m_lastWriteOk{true};

    // The driver layer's state, kept for the life of the link.
    std::uint32_t m_deviceCount = 0;
    std::uint32_t m_queueCount = 0;
    std::unique_ptr<std::uint8_t[]> m_inBuf;   // every read lands here
    std::unique_ptr<std::uint8_t[]> m_outBuf;  // every write is taken from here
    // How far from its start each buffer may hold bytes other than zero (the rest is zero).
    std::size_t m_inUsed = 0;
    std::size_t m_outUsed = 0;
    std::array<char, kDescriptionBufSize> m_description{};
};

}  // namespace qrt
