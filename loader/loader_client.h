// The loader client: the resident loader's commands as the window issues them, their reply wait,
// and the firmware image the program carries. No display and no Qt: whoever holds a client (a
// session, a test) supplies its message pump and its message box.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/link_log.h"
#include "base/pacer.h"
#include "base/text.h"
#include "link/usb_thread.h"
#include "loader/release.h"

namespace qrt {

// Keeps the caller's messages flowing while a command waits. Process() handles pending messages
// and may sleep until a new message, a Wake(), or maxWait has passed, whichever comes first.
// Wake() is thread-safe: the link thread calls it from its wake-up hook.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void Process(std::chrono::milliseconds maxWait) = 0;
    virtual void Wake() = 0;
};

// A pump for callers without messages (command-line tools, tests): Process() only sleeps until
// a Wake() or maxWait. A Wake() that comes before Process() ends the next Process() at once.
class PlainPump final : public EventPump {
public:
    void Process(std::chrono::milliseconds maxWait) override;
    void Wake() override;

private:
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_pending = false;
};

// The translation context of the image's load errors.
inline constexpr const char* kImageTextContext = "qrt::LoadError";

// Raised by LoadImage when a carried blob is missing or the check text is not two hex digits.
// The text carries no full stop; the error box adds it. what() is the text as written; Problem()
// keeps its template and values for a face to show it translated.
class LoadError : public std::runtime_error {
public:
    explicit LoadError(Text problem)
        : runtime_error(problem.Written()), m_problem(std::move(problem)) {}
    const Text& Problem() const { return m_problem; }

private:
    Text m_problem;
};

// A version as the window shows it: both bytes in decimal without leading zeros, joined by ".".
std::string VersionText(std::uint8_t major, std::uint8_t minor);

// The two versions a version query's reply carries: the resident loader's own and the one the
// device's version record holds now.
struct DeviceVersions {
    std::uint8_t loaderMajor = 0, loaderMinor = 0, currentMajor = 0, currentMinor = 0;
};

class LoaderClient {
public:
    // The message shown by WriteMem when its block is not answered in time.
    static constexpr const char* kTimeOutText = "Time out";

    // A modal message box; returns when the user has dismissed it.
    using MessageSink = std::function<void(const std::string& text)>;

    // `pacer` gives the millisecond tick the waits are measured on and the greeting's pauses;
    // `pump` keeps the caller's messages flowing during the waits; `release` is what the client
    // carries: where LoadImage finds the image and its check text, the image's version, and the
    // greeting and record marker the device's loader expects; `showMessage` shows what a command
    // has to say (WriteMem's "Time out"). All must outlive the client (a release's blobs are not
    // copied).
    LoaderClient(Pacer& pacer, EventPump& pump, const Release& release, MessageSink showMessage);
    ~LoaderClient();
    LoaderClient(const LoaderClient&) = delete;
    LoaderClient& operator=(const LoaderClient&) = delete;

    // The link thread whose mailbox the commands use (not owned). Every command needs it.
    USBThread* Link = nullptr;

    // The carried image, filled by LoadImage and only read afterwards.
    std::vector<std::uint8_t> Image;
    std::uint8_t ImageCheck = 0;
    std::int32_t ImageSize = 0;
    // The carried image's version, fixed by the release.
    const std::uint8_t ImageVerMajor;
    const std::uint8_t ImageVerMinor;

    // The release the client carries.
    const Release& Carried() const { return m_release; }

    // Sets Link and routes the link thread's wake-up to the pump, so a waiting command wakes as
    // soon as a reply is stored or a request has gone out. Call before link->Start().
    void AttachLink(USBThread* link);

    // Loads Image, ImageSize and ImageCheck from the blobs "Hex" and "Chk" of type "Bin".
    // Throws LoadError with "Resource Hex not found", "Resource Chk not found" or
    // "'$XY' is not a valid integer value"; what was loaded before the failure stays loaded,
    // what was not keeps its empty value.
    void LoadImage();

    // The commands. Each returns kTrue or kFalse (Reset nothing). A command that finds the
    // previous request still pending waits for it to go out, pumping messages, within its own
    // reply time-out; if it never goes out the command fails as a time-out without touching
    // the request area.
    // On success the reply's versions are also given to `versions`, read from Link->RxBuf[2..5]
    // at once, before anything else is pumped.
    std::uint32_t ReadVers(DeviceVersions* versions = nullptr);
    // Sends Image[address .. address + n - 1] to device address `address` (low 16 bits). A
    // block outside the image or longer than the request area fails at once, sending nothing.
    // Shows kTimeOutText on a time-out.
    std::uint32_t WriteMem(std::uint32_t address, std::uint8_t n);
    std::uint32_t ReadCheck(std::int32_t size);
    // The record carries the release's marker after the two version bytes.
    std::uint32_t WriteVers(std::uint8_t major, std::uint8_t minor);
    // Raises the restart request and returns at once; the request goes out later. False when
    // the previous request never left the request area, so the restart was not raised.
    bool Reset();

    // Waits up to `timeout` ms for RxReady, pumping messages; kTrue when a reply came (RxReady
    // lowered), kFalse when the time ran out first (RxReady untouched).
    std::uint32_t Delay(std::uint32_t timeout);

    // Raises the release's greeting, then sleeps 10 ms and tests TxRequest until the link thread
    // has written it, without pumping messages, for at most the reply time-out. kTrue when it was
    // written, kFalse when the bound ran out (the request then stays pending).
    std::uint32_t Greet();

    // Pumping messages, waits until TxRequest is lowered: true once it is, false when `bound`
    // ran out first. Lets a flow's last Reset go out before the program ends.
    bool WaitRequestWritten(std::chrono::milliseconds bound);

    // An owner that may be told to stop (an interrupted command-line run) sets this flag; while
    // it is raised every wait ends at once as if its time had run out, a WriteMem that ends so
    // shows no "Time out", and the flows stop where they are. Set it (and Wake() the pump) from
    // any thread; install it before the first command. Null: never stopped.
    void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }
    bool StopRequested() const { return m_stop && m_stop->load(std::memory_order_acquire); }
    bool StopAvailable() const { return m_stop != nullptr; }

    // Where the commands say that a reply did not come in time or a request did not go out
    // (Detail lines). Optional; must outlive the client.
    void SetLog(LinkLog* log) { m_log = log; }

private:
    std::uint32_t Elapsed(std::uint32_t start);
    // The request area is free (TxRequest lowered), waiting for it with pumping while less
    // than `timeout` ms have passed since `start`.
    bool WaitRequestArea(std::uint32_t start, std::uint32_t timeout);
    // Stores TxLen, then `head` and `data` into TxBuf, then raises TxRequest (release).
    void RaiseRequest(std::span<const std::uint8_t> head, std::span<const std::uint8_t> data);
    // Waits for the area within the command's time-out, raises the request, and waits for the
    // reply in what is left of the same time-out.
    std::uint32_t Exchange(std::span<const std::uint8_t> head,
                           std::span<const std::uint8_t> data = {});
    std::uint32_t WaitReply(std::uint32_t start, std::uint32_t timeout);
    std::uint8_t Reply(std::size_t index) const;
    // A Detail line "<request>: <what>" for a wait that ran out, unless a stop cut it short.
    void LogTimeOut(std::span<const std::uint8_t> head, std::span<const std::uint8_t> data,
                    const std::string& what);

    // What the link thread's wake-up reaches. Shared with the hook, which may run after the
    // client is gone (the link thread runs until the process ends); the destructor cuts it.
    struct WakeTarget {
        std::mutex mutex;
        EventPump* pump = nullptr;
        // Raised while a command waits for the request area. The link wakes the pump after it
        // stores a reply and after it writes a request; a reply wait wants only the first, so
        // the second reaches the pump only while this is raised (each one a thread woken for
        // nothing, two an exchange otherwise).
        bool areaWanted = false;
    };
    // Raises areaWanted for the life of a wait for the request area.
    class AreaWanted;

    Pacer& m_pacer;
    EventPump& m_pump;
    const Release m_release;
    const MessageSink m_showMessage;
    std::shared_ptr<WakeTarget> m_wakeTarget;
    const std::atomic<bool>* m_stop = nullptr;
    LinkLog* m_log = nullptr;
};

}  // namespace qrt
