// The loader commands, their reply wait, the greeting and the loading of the carried image.
#include "loader/loader_client.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "loader/protocol.h"

namespace qrt {

namespace {

constexpr std::uint32_t kReplyTimeoutMs =
    static_cast<std::uint32_t>(protocol::kReplyTimeout.count());

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The error of a carried blob that is not there, by its resource name.
Text ResourceMissing(const char* name) {
    return Text(kImageTextContext, QT_TRANSLATE_NOOP("qrt::LoadError", "Resource %1 not found"),
                {Text::Value(name)});
}

// The characters of the check text as the error message shows them. The blobs were written on
// a Russian system, so a byte above 0x7F is read as Windows-1251 and shown as that letter; the
// message is UTF-8. The message is a C string, so it ends at a NUL byte.
void AppendShown(std::string& out, std::span<const char> text) {
    static constexpr std::array<char16_t, 64> k1251{
        u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
        u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F',
        u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
        u'\uFFFD', u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F',
        u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',
        u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407',
        u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7',
        u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457'};
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) return;
        if (byte < 0x80) {
            out += c;
            continue;
        }
        const char32_t code = byte >= 0xC0 ? U'\u0410' + (byte - 0xC0) : k1251[byte - 0x80];
        if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

// --- PlainPump ---

void PlainPump::Process(std::chrono::milliseconds maxWait) {
    std::unique_lock lock(m_mutex);
    m_woken.wait_for(lock, maxWait, [this] { return m_pending; });
    m_pending = false;
}

void PlainPump::Wake() {
    {
        std::lock_guard lock(m_mutex);
        m_pending = true;
    }
    m_woken.notify_one();
}

std::string VersionText(std::uint8_t major, std::uint8_t minor) {
    return std::to_string(major) + "." + std::to_string(minor);
}

// --- LoaderClient ---

LoaderClient::LoaderClient(Pacer& pacer, EventPump& pump, const Release& release,
                           MessageSink showMessage)
    : ImageVerMajor(release.versionMajor),
      ImageVerMinor(release.versionMinor),
      m_pacer(pacer),
      m_pump(pump),
      m_release(release),
      m_showMessage(std::move(showMessage)),
      m_wakeTarget(std::make_shared<WakeTarget>()) {
    m_wakeTarget->pump = &m_pump;
}

LoaderClient::~LoaderClient() {
    // The link thread may outlive the client (it runs until the process ends); from now on its
    // wake-up reaches nothing.
    std::lock_guard lock(m_wakeTarget->mutex);
    m_wakeTarget->pump = nullptr;
}

void LoaderClient::AttachLink(USBThread* link) {
    Link = link;
    if (!link) return;
    // The hook runs on the link thread, which owns it, so `link` is alive whenever it runs. It
    // runs after RxReady is raised or TxRequest lowered, and reads areaWanted under the mutex a
    // wait raises it under before it tests TxRequest: a wait that finds the request still
    // pending is one whose wake-up comes.
    link->SetWakeUp([target = m_wakeTarget, link] {
        std::lock_guard lock(target->mutex);
        if (!target->pump) return;
        if (target->areaWanted || link->RxReady.load(std::memory_order_acquire) != kFalse) {
            target->pump->Wake();
        }
    });
}

class LoaderClient::AreaWanted {
public:
    explicit AreaWanted(WakeTarget& target) : m_target(target) { Set(true); }
    ~AreaWanted() { Set(false); }
    AreaWanted(const AreaWanted&) = delete;
    AreaWanted& operator=(const AreaWanted&) = delete;

private:
    void Set(bool wanted) {
        std::lock_guard lock(m_target.mutex);
        m_target.areaWanted = wanted;
    }
    WakeTarget& m_target;
};

void LoaderClient::LoadImage() {
    Image.clear();
    ImageSize = 0;
    ImageCheck = 0;

    const Resource* hex = LookUpResource(m_release.resources, "Bin", "Hex");
    if (!hex) throw LoadError(ResourceMissing("Hex"));
    ImageSize = static_cast<std::int32_t>(hex->data.size());
    Image.assign(hex->data.begin(), hex->data.end());

    const Resource* chk = LookUpResource(m_release.resources, "Bin", "Chk");
    if (!chk) throw LoadError(ResourceMissing("Chk"));
    // Up to two bytes from the start of the check text; a missing character stays NUL, which is
    // no hexadecimal digit, so a text shorter than two bytes fails the conversion.
    std::array<char, 2> text{};
    std::copy_n(chk->data.begin(), std::min<std::size_t>(text.size(), chk->data.size()),
                text.begin());
    const int high = HexDigit(text[0]);
    const int low = HexDigit(text[1]);
    if (high < 0 || low < 0) {
        std::string shown = "$";
        AppendShown(shown, text);
        throw LoadError(
            Text(kImageTextContext,
                 QT_TRANSLATE_NOOP("qrt::LoadError", "'%1' is not a valid integer value"),
                 {Text::Value(shown)}));
    }
    ImageCheck = static_cast<std::uint8_t>(high * 16 + low);
}

std::uint32_t LoaderClient::Elapsed(std::uint32_t start) {
    // Unsigned subtraction is modulo 2^32, so a wait across the counter's wrap lasts its time.
    return m_pacer.TickCount() - start;
}

bool LoaderClient::WaitRequestArea(std::uint32_t start, std::uint32_t timeout) {
    const AreaWanted wanted(*m_wakeTarget);
    for (;;) {
        if (Link->TxRequest.load(std::memory_order_acquire) == kFalse) return true;
        const std::uint32_t elapsed = Elapsed(start);
        if (elapsed >= timeout || StopRequested()) return false;
        // The link thread's wake-up after it lowers the flag ends this early.
        m_pump.Process(std::chrono::milliseconds(timeout - elapsed));
    }
}

void LoaderClient::RaiseRequest(std::span<const std::uint8_t> head,
                                std::span<const std::uint8_t> data) {
    Link->TxLen = static_cast<std::uint16_t>(head.size() + data.size());
    std::copy(head.begin(), head.end(), Link->TxBuf.begin());
    std::copy(data.begin(), data.end(), Link->TxBuf.begin() + head.size());
    // Last store: publishes TxLen and TxBuf and hands the area to the link thread.
    Link->TxRequest.store(kTrue, std::memory_order_release);
}

void LoaderClient::LogTimeOut(std::span<const std::uint8_t> head,
                              std::span<const std::uint8_t> data, const std::string& what) {
    if (StopRequested() || !m_log || !m_log->Enabled(LinkLog::Level::Detail)) return;
    std::vector<std::uint8_t> payload(head.begin(), head.end());
    payload.insert(payload.end(), data.begin(), data.end());
    m_log->Write(LinkLog::Level::Detail,
                 protocol::DescribeRequest(payload, m_release.loader) + ": " + what);
}

std::uint32_t LoaderClient::Exchange(std::span<const std::uint8_t> head,
                                     std::span<const std::uint8_t> data) {
    // Time spent waiting for a pending request to go out counts against the reply wait.
    const std::uint32_t start = m_pacer.TickCount();
    if (!WaitRequestArea(start, kReplyTimeoutMs)) {
        LogTimeOut(head, data,
                   "not sent: the request before it did not go out within " +
                       std::to_string(kReplyTimeoutMs) + " ms (time-out)");
        return kFalse;
    }
    RaiseRequest(head, data);
    const std::uint32_t replied = WaitReply(start, kReplyTimeoutMs);
    if (replied == kFalse) {
        LogTimeOut(head, data,
                   "no reply within " + std::to_string(kReplyTimeoutMs) + " ms (time-out)");
    }
    return replied;
}

std::uint32_t LoaderClient::Delay(std::uint32_t timeout) {
    if (!Link) return kFalse;
    return WaitReply(m_pacer.TickCount(), timeout);
}

std::uint32_t LoaderClient::WaitReply(std::uint32_t start, std::uint32_t timeout) {
    for (;;) {
        const std::uint32_t elapsed = Elapsed(start);
        if (elapsed >= timeout || StopRequested()) return kFalse;
        // Messages are handled here; the pump sleeps until a message, the link thread's
        // wake-up or the deadline, so the wait takes a reply up at once without spinning. A
        // reply already flagged (one that came after an earlier wait gave up, its wake-up long
        // consumed) must not wait for the deadline: then the messages are handled without
        // sleeping.
        const bool flagged = Link->RxReady.load(std::memory_order_acquire) != kFalse;
        m_pump.Process(std::chrono::milliseconds(flagged ? 0 : timeout - elapsed));
        // Tested after the pumping: a reply stored while the messages were handled counts.
        if (Link->RxReady.load(std::memory_order_acquire) != kFalse) {
            Link->RxReady.store(kFalse, std::memory_order_relaxed);
            return kTrue;
        }
    }
}

std::uint8_t LoaderClient::Reply(std::size_t index) const {
    // Ordered after the acquire of RxReady in WaitReply.
    return Link->RxBuf[index].load(std::memory_order_relaxed);
}

std::uint32_t LoaderClient::ReadVers(DeviceVersions* versions) {
    if (!Link) return kFalse;
    const std::uint8_t request[] = {protocol::kCmdVersionOrRestart, protocol::kParamVersionQuery};
    if (Exchange(request) == kFalse) return kFalse;
    if (Reply(0) != protocol::kCmdVersionOrRestart || Reply(1) != protocol::kParamVersionQuery) {
        return kFalse;
    }
    // The reply stays in RxBuf only until the next good frame.
    if (versions) *versions = {Reply(2), Reply(3), Reply(4), Reply(5)};
    return kTrue;
}

std::uint32_t LoaderClient::WriteMem(std::uint32_t address, std::uint8_t n) {
    if (!Link) return kFalse;
    // The block must lie inside the image and fit the request area with its four header bytes;
    // anything else would read past the image or write past TxBuf.
    constexpr std::size_t kHeader = protocol::kBlockHeader;
    if (kHeader + n > USBThread::kBufSize || address > Image.size() || n > Image.size() - address) {
        return kFalse;
    }
    const std::uint8_t head[kHeader] = {protocol::kCmdWriteBlock, protocol::BlockUnits(n),
                                        static_cast<std::uint8_t>(address & 0xFF),
                                        static_cast<std::uint8_t>((address >> 8) & 0xFF)};
    if (Exchange(head, std::span(Image).subspan(address, n)) == kFalse) {
        // A wait cut short by a stop is no time-out.
        if (!StopRequested() && m_showMessage) m_showMessage(kTimeOutText);
        return kFalse;
    }
    return Reply(0) == protocol::kCmdWriteBlock ? kTrue : kFalse;
}

std::uint32_t LoaderClient::ReadCheck(std::int32_t size) {
    if (!Link) return kFalse;
    // The last written address; only its low 16 bits go out (size 0 gives 0xFFFF).
    const std::uint32_t end = static_cast<std::uint32_t>(size) - 1u;
    const std::uint8_t request[] = {protocol::kCmdCheck, protocol::kParamCheck,
                                    static_cast<std::uint8_t>(end & 0xFF),
                                    static_cast<std::uint8_t>((end >> 8) & 0xFF), 0x00};
    if (Exchange(request) == kFalse) return kFalse;
    return Reply(0) == protocol::kCmdCheck && Reply(4) == ImageCheck ? kTrue : kFalse;
}

std::uint32_t LoaderClient::WriteVers(std::uint8_t major, std::uint8_t minor) {
    if (!Link) return kFalse;
    const std::uint8_t request[] = {protocol::kCmdWriteRecord,
                                    protocol::kParamRecord,
                                    static_cast<std::uint8_t>(protocol::kRecordAddress & 0xFF),
                                    static_cast<std::uint8_t>(protocol::kRecordAddress >> 8),
                                    major,
                                    minor,
                                    m_release.loader.marker};
    if (Exchange(request) == kFalse) return kFalse;
    return Reply(0) == protocol::kReplyRecordWritten ? kTrue : kFalse;
}

bool LoaderClient::Reset() {
    if (!Link) return false;
    if (!WaitRequestArea(m_pacer.TickCount(), kReplyTimeoutMs)) return false;
    const std::uint8_t request[] = {protocol::kCmdVersionOrRestart, protocol::kParamRestart};
    RaiseRequest(request, {});
    return true;
}

std::uint32_t LoaderClient::Greet() {
    if (!Link) return kFalse;
    // The greeting pumps no messages: it runs while the window is being created.
    const std::uint32_t start = m_pacer.TickCount();
    while (Link->TxRequest.load(std::memory_order_acquire) != kFalse) {
        if (Elapsed(start) >= kReplyTimeoutMs || StopRequested()) return kFalse;
        m_pacer.Sleep(protocol::kGreetingPoll);
    }
    RaiseRequest(m_release.loader.greeting, {});
    for (;;) {
        m_pacer.Sleep(protocol::kGreetingPoll);
        if (Link->TxRequest.load(std::memory_order_acquire) == kFalse) return kTrue;
        if (Elapsed(start) >= kReplyTimeoutMs || StopRequested()) {
            LogTimeOut(m_release.loader.greeting, {},
                       "not written by the link within " + std::to_string(kReplyTimeoutMs) +
                           " ms (time-out)");
            return kFalse;
        }
    }
}

bool LoaderClient::WaitRequestWritten(std::chrono::milliseconds bound) {
    if (!Link) return true;  // nothing can be pending
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(
        bound.count(), 0, std::numeric_limits<std::uint32_t>::max());
    return WaitRequestArea(m_pacer.TickCount(), static_cast<std::uint32_t>(ms));
}

}  // namespace qrt
