// The simulated device's loader and its driver-call face; see sim_device.h.
#include "sim/sim_device.h"

#include <algorithm>
#include <charconv>

#include "loader/protocol.h"

namespace qrt::sim {

namespace p = qrt::protocol;

namespace {

using TimePoint = std::chrono::steady_clock::time_point;

// The reply frame with its checksum byte replaced: the encoder's frame minus its escaped
// checksum and end byte, then `checksum` escaped, then the end byte.
std::vector<std::uint8_t> FrameWithChecksum(std::span<const std::uint8_t> payload,
                                            std::uint8_t checksum) {
    std::vector<std::uint8_t> frame = EncodeFrame(payload);
    const std::uint8_t good = FrameChecksum(payload);
    frame.resize(frame.size() - 1 - (IsFramingByte(good) ? 2 : 1));
    if (IsFramingByte(checksum)) frame.push_back(kFrameEscape);
    frame.push_back(checksum);
    frame.push_back(kFrameEnd);
    return frame;
}

}  // namespace

std::string WireLogLine(const std::vector<std::uint8_t>& payload,
                        const protocol::LoaderBytes& loader) {
    return protocol::DescribeRequest(payload, loader) + " | " + protocol::HexBytes(payload);
}

std::optional<std::pair<std::uint8_t, std::uint8_t>> ParseVersion(std::string_view text) {
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    auto part = [](std::string_view s) -> std::optional<std::uint8_t> {
        unsigned value = 0;
        if (s.empty() || s.size() > 3) return std::nullopt;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
        if (ec != std::errc{} || end != s.data() + s.size() || value > 255) return std::nullopt;
        return static_cast<std::uint8_t>(value);
    };
    const auto major = part(text.substr(0, dot));
    const auto minor = part(text.substr(dot + 1));
    if (!major || !minor) return std::nullopt;
    return std::pair{*major, *minor};
}

SimDevice::SimDevice(FaultPlan plan, Clock clock)
    : m_plan(std::move(plan)),
      m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      m_memory(kMemorySize, 0xFF) {
    m_appearAt = m_clock() + m_plan.appearAfter;
    if (m_plan.description) m_description = *m_plan.description;
    WriteRecordLocked(kDefaultCurrentVersion.first, kDefaultCurrentVersion.second, m_loader.marker);
}

void SimDevice::SetLoaderVersion(std::uint8_t major, std::uint8_t minor) {
    std::lock_guard lock(m_mutex);
    m_loaderVersion = {major, minor};
}

void SimDevice::SetCurrentVersion(std::uint8_t major, std::uint8_t minor) {
    std::lock_guard lock(m_mutex);
    m_factoryVersion = {major, minor};
    WriteRecordLocked(major, minor, m_loader.marker);
}

void SimDevice::SetLoaderBytes(const protocol::LoaderBytes& loader) {
    std::lock_guard lock(m_mutex);
    m_loader = loader;
    m_memory[p::kRecordAddress + 2] = loader.marker;
}

protocol::LoaderBytes SimDevice::Loader() const {
    std::lock_guard lock(m_mutex);
    return m_loader;
}

void SimDevice::SetDescription(std::string description) {
    std::lock_guard lock(m_mutex);
    m_description = std::move(description);
}

void SimDevice::SetSerialNumber(std::string serialNumber) {
    std::lock_guard lock(m_mutex);
    m_serialNumber = std::move(serialNumber);
}

std::string SimDevice::SerialNumber() const {
    std::lock_guard lock(m_mutex);
    return m_serialNumber;
}

void SimDevice::SetLocation(std::string location) {
    std::lock_guard lock(m_mutex);
    m_location = std::move(location);
}

void SimDevice::SetWireLog(std::function<void(std::string_view)> log) {
    std::lock_guard lock(m_mutex);
    m_wireLog = std::move(log);
}

void SimDevice::WriteRecordLocked(std::uint8_t major, std::uint8_t minor, std::uint8_t marker) {
    m_memory[p::kRecordAddress] = major;
    m_memory[p::kRecordAddress + 1] = minor;
    m_memory[p::kRecordAddress + 2] = marker;
}

// --- bus and handle ---

bool SimDevice::AttachedLocked(TimePoint now) const {
    return m_plugged && !m_plan.absent && now >= m_appearAt && now >= m_offBusUntil;
}

bool SimDevice::LiveLocked(TimePoint now) const {
    return m_open && m_openGeneration == m_busGeneration && AttachedLocked(now);
}

FtStatus SimDevice::HandleStatusLocked(TimePoint now) const {
    if (!m_open) return kFtInvalidHandle;
    return LiveLocked(now) ? kFtOk : kFtIoError;
}

void SimDevice::ClearLinkLocked() {
    m_chip.Clear();
    m_inTransfer.clear();
    m_inTransferPackets = 0;
    m_driverRx.clear();
    m_decoder.Reset();
}

void SimDevice::LeaveBusLocked() {
    // The chip is gone: whatever it held is lost, and a handle to it stays stale even after
    // the device comes back, as with the real driver. It comes back as from power-on.
    ++m_busGeneration;
    ClearLinkLocked();
    m_chip.SetLatency(ChipFifo::kDefaultLatency, m_clock());
}

void SimDevice::Unplug() {
    std::lock_guard lock(m_mutex);
    if (!m_plugged) return;
    m_plugged = false;
    LeaveBusLocked();
}

void SimDevice::Plug() {
    std::lock_guard lock(m_mutex);
    m_plugged = true;
}

void SimDevice::PlugNewUnit(std::string serialNumber) {
    std::lock_guard lock(m_mutex);
    if (m_plugged) LeaveBusLocked();
    m_serialNumber = std::move(serialNumber);
    std::fill(m_memory.begin(), m_memory.end(), std::uint8_t{0xFF});
    WriteRecordLocked(m_factoryVersion.first, m_factoryVersion.second, m_loader.marker);
    // The unit before may have been off the bus by an unplug fault; this one is plugged in now.
    m_offBusUntil = {};
    m_requests.clear();
    m_dropped.clear();
    m_restarts = m_greetings = m_opens = m_closes = m_chipResets = 0;
    m_blocks = m_versQueries = m_checks = m_records = m_replies = m_writes = 0;
    m_plugged = true;
}

bool SimDevice::Plugged() const {
    std::lock_guard lock(m_mutex);
    return m_plugged;
}

bool SimDevice::Attached() const {
    std::lock_guard lock(m_mutex);
    return AttachedLocked(m_clock());
}

// --- inspection ---

std::vector<SimDevice::Request> SimDevice::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<SimDevice::DroppedFrame> SimDevice::DroppedFrames() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

std::vector<std::uint8_t> SimDevice::Memory() const {
    std::lock_guard lock(m_mutex);
    return m_memory;
}

int SimDevice::Restarts() const {
    std::lock_guard lock(m_mutex);
    return m_restarts;
}

int SimDevice::Greetings() const {
    std::lock_guard lock(m_mutex);
    return m_greetings;
}

std::pair<std::uint8_t, std::uint8_t> SimDevice::CurrentVersion() const {
    std::lock_guard lock(m_mutex);
    return {m_memory[p::kRecordAddress], m_memory[p::kRecordAddress + 1]};
}

bool SimDevice::IsOpen() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

int SimDevice::Opens() const {
    std::lock_guard lock(m_mutex);
    return m_opens;
}

int SimDevice::ChipResets() const {
    std::lock_guard lock(m_mutex);
    return m_chipResets;
}

std::pair<std::uint32_t, std::uint32_t> SimDevice::Timeouts() const {
    std::lock_guard lock(m_mutex);
    return m_timeouts;
}

std::chrono::milliseconds SimDevice::LatencyTimer() const {
    std::lock_guard lock(m_mutex);
    return m_chip.Latency();
}

// --- driver calls ---

FtStatus SimDevice::ListDevices(std::uint32_t* count) {
    if (!count) return kFtInvalidParameter;
    std::lock_guard lock(m_mutex);
    *count = (AttachedLocked(m_clock()) ? 1u : 0u) + (m_plan.otherDevice ? 1u : 0u);
    return kFtOk;
}

FtStatus SimDevice::OpenEx(const char* description) {
    if (!description) return kFtInvalidParameter;
    std::lock_guard lock(m_mutex);
    const TimePoint now = m_clock();
    if (!AttachedLocked(now) || m_description != description) return kFtDeviceNotFound;
    return OpenLocked(now);
}

FtStatus SimDevice::OpenBySerial(const char* serialNumber) {
    if (!serialNumber) return kFtInvalidParameter;
    std::lock_guard lock(m_mutex);
    const TimePoint now = m_clock();
    if (!AttachedLocked(now) || m_serialNumber != serialNumber) return kFtDeviceNotFound;
    return OpenLocked(now);
}

FtStatus SimDevice::ListDeviceInfo(std::vector<FtDeviceInfo>* devices) {
    if (!devices) return kFtInvalidParameter;
    std::lock_guard lock(m_mutex);
    devices->clear();
    const TimePoint now = m_clock();
    if (AttachedLocked(now)) {
        devices->push_back({.serialNumber = m_serialNumber,
                            .description = m_description,
                            .location = m_location,
                            .mayOpen = !LiveLocked(now)});
    }
    if (m_plan.otherDevice) {
        devices->push_back({.serialNumber = kOtherSerialNumber,
                            .description = kOtherDescription,
                            .location = m_location + "1"});
    }
    return kFtOk;
}

FtStatus SimDevice::OpenLocked(TimePoint now) {
    if (LiveLocked(now)) return kFtDeviceNotOpened;  // already open
    m_open = true;
    m_openGeneration = m_busGeneration;
    ++m_opens;
    ClearLinkLocked();
    // The vendor's driver resets the chip at every open, which restarts its timer; it reads the
    // timer's value but leaves it as it was set.
    m_chip.RestartTimer(now);
    return kFtOk;
}

FtStatus SimDevice::SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) {
    std::lock_guard lock(m_mutex);
    // The vendor's driver keeps the time-outs on its side of the handle without a word to the
    // chip, so they are taken on a stale handle too.
    if (!m_open) return kFtInvalidHandle;
    m_timeouts = {readMs, writeMs};
    return kFtOk;
}

FtStatus SimDevice::ResetDevice() {
    std::lock_guard lock(m_mutex);
    const TimePoint now = m_clock();
    if (const FtStatus s = HandleStatusLocked(now); s != kFtOk) return s;
    ++m_chipResets;
    ClearLinkLocked();
    m_chip.RestartTimer(now);
    return kFtOk;
}

FtStatus SimDevice::SetLatencyTimer(std::uint8_t ms) {
    std::lock_guard lock(m_mutex);
    const TimePoint now = m_clock();
    if (const FtStatus s = HandleStatusLocked(now); s != kFtOk) return s;
    // What the chip held goes out under the old timer first. The vendor's driver passes any
    // value on to the chip, which takes 0 as 1 ms.
    ReadableLocked(now);
    m_chip.SetLatency(std::chrono::milliseconds(std::max<std::uint8_t>(ms, 1)), now);
    return kFtOk;
}

FtStatus SimDevice::GetLatencyTimer(std::uint8_t* ms) {
    if (!ms) return kFtInvalidParameter;
    std::lock_guard lock(m_mutex);
    if (const FtStatus s = HandleStatusLocked(m_clock()); s != kFtOk) return s;
    *ms = static_cast<std::uint8_t>(m_chip.Latency().count());
    return kFtOk;
}

std::size_t SimDevice::ReadableLocked(TimePoint now) {
    if (m_plan.instantChip) return m_chip.ArrivedBy(now);
    // The vendor's driver reads in bulk-in transfers of kTransferPackets packets, and what a
    // transfer carries is counted only when it ends: at a short packet (fewer than 62 data
    // bytes, the status bytes alone too) or when it is full.
    m_chip.DeliverUntil(now, [this](std::span<const std::uint8_t> data) {
        m_inTransfer.insert(m_inTransfer.end(), data.begin(), data.end());
        if (data.size() < ChipFifo::kPacketData || ++m_inTransferPackets == kTransferPackets) {
            m_driverRx.insert(m_driverRx.end(), m_inTransfer.begin(), m_inTransfer.end());
            m_inTransfer.clear();
            m_inTransferPackets = 0;
        }
    });
    return m_driverRx.size();
}

FtStatus SimDevice::GetQueueStatus(std::uint32_t* rxBytes) {
    if (!rxBytes) return kFtInvalidParameter;
    std::lock_guard lock(m_mutex);
    const TimePoint now = m_clock();
    if (const FtStatus s = HandleStatusLocked(now); s != kFtOk) {
        // As the vendor's driver does: a stale handle reports an empty queue with its failure;
        // no handle leaves the count alone.
        if (s == kFtIoError) *rxBytes = 0;
        return s;
    }
    *rxBytes = static_cast<std::uint32_t>(ReadableLocked(now)) +
               (m_plan.flood ? FaultPlan::kFloodBacklog : 0u);
    return kFtOk;
}

FtStatus SimDevice::Read(std::uint8_t* buffer, std::uint32_t toRead, std::uint32_t* returned) {
    if (!returned || (!buffer && toRead > 0)) return kFtInvalidParameter;
    std::lock_guard lock(m_mutex);
    const TimePoint now = m_clock();
    // Without a handle the count is left alone, as the vendor's driver leaves it.
    if (!m_open) return kFtInvalidHandle;
    *returned = 0;
    if (const FtStatus s = HandleStatusLocked(now); s != kFtOk) return s;
    std::size_t n = std::min<std::size_t>(toRead, ReadableLocked(now));
    if (m_plan.instantChip) {
        const std::vector<std::uint8_t> bytes = m_chip.TakeArrived(now, n);
        std::copy(bytes.begin(), bytes.end(), buffer);
    } else {
        std::copy_n(m_driverRx.begin(), n, buffer);
        m_driverRx.erase(m_driverRx.begin(), m_driverRx.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // A flooding device has more behind whatever replies were readable.
    if (m_plan.flood) {
        std::fill(buffer + n, buffer + toRead, FaultPlan::kFloodByte);
        n = toRead;
    }
    *returned = static_cast<std::uint32_t>(n);
    return kFtOk;
}

FtStatus SimDevice::Write(const std::uint8_t* buffer, std::uint32_t toWrite,
                          std::uint32_t* written) {
    if (!written || (!buffer && toWrite > 0)) return kFtInvalidParameter;
    std::vector<std::string> lines;
    std::function<void(std::string_view)> log;
    {
        std::lock_guard lock(m_mutex);
        const TimePoint now = m_clock();
        // Without a handle the count is left alone, as the vendor's driver leaves it.
        if (!m_open) return kFtInvalidHandle;
        *written = 0;
        if (const FtStatus s = HandleStatusLocked(now); s != kFtOk) return s;
        const std::uint32_t write = ++m_writes;
        for (const FaultPlan::WriteUnplugRule& u : m_plan.writeUnplugs) {
            if (u.write != write) continue;
            // The device drops off the bus as this frame is written: it is lost, and the write
            // fails as it does on a device that has gone.
            m_offBusUntil = now + u.backAfter;
            LeaveBusLocked();
            return kFtIoError;
        }
        lines = TakeBytesLocked({buffer, toWrite}, written, now);
        log = m_wireLog;
    }
    if (log) {
        for (const std::string& line : lines) log(line);
    }
    return kFtOk;
}

std::vector<std::string> SimDevice::TakeBytesLocked(std::span<const std::uint8_t> bytes,
                                                    std::uint32_t* taken, TimePoint now) {
    std::vector<std::string> lines;
    // The lines are made only for a wire log: describing every frame costs more than the
    // loader's own work on it, and a bench of many devices keeps none.
    const bool logging = static_cast<bool>(m_wireLog);
    std::uint32_t n = 0;
    // Stop when the device leaves the bus halfway (unplug fault): the rest is lost.
    while (n < bytes.size() && AttachedLocked(now)) {
        const std::uint64_t generation = m_busGeneration;
        const FrameDecoder::Result result = m_decoder.Feed(bytes[n++]);
        if (result == FrameDecoder::Result::NeedMore) continue;
        const std::vector<std::uint8_t> stored(m_decoder.Area(),
                                               m_decoder.Area() + m_decoder.Stored());
        if (result == FrameDecoder::Result::Good) {
            std::vector<std::uint8_t> payload = stored;
            if (!payload.empty()) payload.pop_back();  // the checksum byte
            if (logging) lines.push_back(WireLogLine(payload, m_loader));
            CarryOutLocked(std::move(payload), now);
        } else {
            const bool overlong = result == FrameDecoder::Result::Overlong;
            m_dropped.push_back(
                {overlong ? DroppedFrame::Reason::Overlong : DroppedFrame::Reason::BadChecksum,
                 stored, now});
            if (logging) {
                lines.push_back(std::string("Dropped frame (") +
                                (overlong ? "overlong" : "bad checksum") + ") | " +
                                protocol::HexBytes(stored));
            }
        }
        if (m_busGeneration != generation) break;
    }
    *taken = n;
    return lines;
}

FtStatus SimDevice::Close() {
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        if (!m_open) return kFtInvalidHandle;
        hook = m_closeHook;
    }
    if (hook) hook();
    std::lock_guard lock(m_mutex);
    if (!m_open) return kFtInvalidHandle;
    m_open = false;
    ++m_closes;
    ClearLinkLocked();
    return kFtOk;
}

void SimDevice::SetCloseHook(std::function<void()> hook) {
    std::lock_guard lock(m_mutex);
    m_closeHook = std::move(hook);
}

int SimDevice::Closes() const {
    std::lock_guard lock(m_mutex);
    return m_closes;
}

// --- the chip on the bus ---

SimDevice::TimePoint SimDevice::Now() const {
    std::lock_guard lock(m_mutex);
    return m_clock();
}

std::uint64_t SimDevice::BusGeneration() const {
    std::lock_guard lock(m_mutex);
    return m_busGeneration;
}

bool SimDevice::OnBusLocked(std::uint64_t generation) const {
    return generation == m_busGeneration && AttachedLocked(m_clock());
}

bool SimDevice::UsbWrite(std::uint64_t generation, std::span<const std::uint8_t> bytes) {
    std::vector<std::string> lines;
    std::function<void(std::string_view)> log;
    {
        std::lock_guard lock(m_mutex);
        if (!OnBusLocked(generation)) return false;
        std::uint32_t taken = 0;
        lines = TakeBytesLocked(bytes, &taken, m_clock());
        log = m_wireLog;
    }
    if (log) {
        for (const std::string& line : lines) log(line);
    }
    return true;
}

std::optional<SimDevice::TimePoint> SimDevice::UsbPacketDue(std::uint64_t generation,
                                                            TimePoint from) const {
    std::lock_guard lock(m_mutex);
    if (!OnBusLocked(generation)) return std::nullopt;
    return m_chip.PacketDue(from);
}

std::optional<std::vector<std::uint8_t>> SimDevice::UsbSendPacket(std::uint64_t generation,
                                                                  TimePoint at,
                                                                  std::size_t maxData) {
    std::lock_guard lock(m_mutex);
    if (!OnBusLocked(generation)) return std::nullopt;
    return m_chip.SendPacket(at, maxData);
}

bool SimDevice::UsbReset(std::uint64_t generation) {
    std::lock_guard lock(m_mutex);
    if (!OnBusLocked(generation)) return false;
    ++m_chipResets;
    ClearLinkLocked();
    m_chip.RestartTimer(m_clock());
    return true;
}

bool SimDevice::UsbPurgeReceive(std::uint64_t generation) {
    std::lock_guard lock(m_mutex);
    if (!OnBusLocked(generation)) return false;
    m_chip.Clear();
    return true;
}

bool SimDevice::UsbPurgeTransmit(std::uint64_t generation) {
    std::lock_guard lock(m_mutex);
    if (!OnBusLocked(generation)) return false;
    m_decoder.Reset();
    return true;
}

bool SimDevice::UsbSetLatencyTimer(std::uint64_t generation, std::uint8_t ms) {
    std::lock_guard lock(m_mutex);
    if (!OnBusLocked(generation)) return false;
    m_chip.SetLatency(std::chrono::milliseconds(std::max<std::uint8_t>(ms, 1)), m_clock());
    return true;
}

std::optional<std::uint8_t> SimDevice::UsbLatencyTimer(std::uint64_t generation) const {
    std::lock_guard lock(m_mutex);
    if (!OnBusLocked(generation)) return std::nullopt;
    return static_cast<std::uint8_t>(m_chip.Latency().count());
}

// --- the loader ---

void SimDevice::CarryOutLocked(std::vector<std::uint8_t> payload, TimePoint now) {
    const RequestKind kind = protocol::ClassifyRequest(payload, m_loader);
    m_requests.push_back({payload, kind, now});
    switch (kind) {
        case RequestKind::ReadVers: {
            const std::uint32_t number = ++m_versQueries;
            QueueReplyLocked({p::kCmdVersionOrRestart, p::kParamVersionQuery, m_loaderVersion.first,
                              m_loaderVersion.second, m_memory[p::kRecordAddress],
                              m_memory[p::kRecordAddress + 1]},
                             FaultPlan::Target::Vers, number, now);
            break;
        }
        case RequestKind::WriteMem: {
            const std::uint32_t block = m_blocks++;
            for (const FaultPlan::UnplugRule& u : m_plan.unplugs) {
                if (u.block != block) continue;
                // The device drops off the bus as the block arrives: not stored, not answered.
                m_offBusUntil = now + u.backAfter;
                LeaveBusLocked();
                return;
            }
            const std::uint16_t address = p::Address(payload);
            // 16-bit device addresses: a block running past 0xFFFF wraps to 0.
            for (std::size_t i = 4; i < payload.size(); ++i) {
                m_memory[static_cast<std::uint16_t>(address + (i - 4))] = payload[i];
            }
            QueueReplyLocked({p::kCmdWriteBlock}, FaultPlan::Target::Block, block, now);
            break;
        }
        case RequestKind::ReadCheck: {
            const std::uint32_t number = ++m_checks;
            const std::uint16_t end = p::Address(payload);
            std::uint8_t sum = 0;
            for (std::size_t a = 0; a <= end; ++a)
                sum = static_cast<std::uint8_t>(sum + m_memory[a]);
            std::uint8_t check = static_cast<std::uint8_t>(0u - sum);
            if (m_plan.badCheck) ++check;
            QueueReplyLocked({p::kCmdCheck, p::kParamCheck, payload[2], payload[3], check},
                             FaultPlan::Target::Check, number, now);
            break;
        }
        case RequestKind::WriteVers: {
            const std::uint32_t number = ++m_records;
            // A record with another loader's marker is not this loader's record: it keeps the
            // one it has and says so.
            if (payload[6] != m_loader.marker) {
                QueueReplyLocked({kReplyRecordRefused}, FaultPlan::Target::Record, number, now);
                break;
            }
            WriteRecordLocked(payload[4], payload[5], payload[6]);
            QueueReplyLocked({p::kReplyRecordWritten}, FaultPlan::Target::Record, number, now);
            break;
        }
        case RequestKind::Reset:
            // The loader restarts and comes back as the loader; nothing is answered.
            ++m_restarts;
            break;
        case RequestKind::Greeting:
            ++m_greetings;
            break;
        case RequestKind::Unknown:
            // The loader ignores what it does not understand, also a greeting that is not its
            // own.
            break;
    }
}

void SimDevice::QueueReplyLocked(std::vector<std::uint8_t> reply, FaultPlan::Target target,
                                 std::uint32_t number, TimePoint now) {
    const std::uint32_t replyNumber = ++m_replies;
    const auto spoiled = [&](FaultPlan::ReplyFault fault) {
        return m_plan.Has(fault, target, number) ||
               m_plan.Has(fault, FaultPlan::Target::Reply, replyNumber);
    };
    using F = FaultPlan::ReplyFault;
    if (m_plan.silence || spoiled(F::NoReply)) return;
    if (spoiled(F::BadAck)) reply[0] ^= 0x80;
    if (spoiled(F::Overlong)) reply.resize(kRxAreaSize, 0x00);

    std::vector<std::uint8_t> wire;
    const std::vector<std::uint8_t> frame =
        spoiled(F::BadChecksum)
            ? FrameWithChecksum(reply, static_cast<std::uint8_t>(FrameChecksum(reply) + 1))
            : EncodeFrame(reply);
    for (int copy = spoiled(F::Duplicate) ? 2 : 1; copy > 0; --copy) {
        if (m_plan.junk) wire.insert(wire.end(), FaultPlan::kJunk.begin(), FaultPlan::kJunk.end());
        wire.insert(wire.end(), frame.begin(), frame.end());
    }

    // A byte never reaches the chip before the bytes queued ahead of it (the chip sees to that).
    const TimePoint first =
        now + m_plan.latency + (spoiled(F::Late) ? FaultPlan::kLateReply : TimePoint::duration{});
    for (std::size_t i = 0; i < wire.size(); ++i) {
        TimePoint at = first;
        if (m_plan.pieceSize != 0) at += m_plan.pieceGap * static_cast<long>(i / m_plan.pieceSize);
        m_chip.Push(wire[i], at);
    }
}

}  // namespace qrt::sim
