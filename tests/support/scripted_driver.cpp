// The scripted driver double; see scripted_driver.h.
#include "tests/support/scripted_driver.h"

#include <algorithm>

namespace qrt::test {

namespace {
Call Make(Call::Kind kind, std::uint32_t a = 0, std::uint32_t b = 0) {
    Call call;
    call.kind = kind;
    call.a = a;
    call.b = b;
    return call;
}
}  // namespace

void ScriptedDriver::ScriptDeviceCounts(std::vector<std::optional<std::uint32_t>> perCall) {
    std::lock_guard lock(m_mutex);
    m_counts.assign(perCall.begin(), perCall.end());
}

void ScriptedDriver::SetAttached(std::uint32_t count) {
    std::lock_guard lock(m_mutex);
    m_attached = count;
}

void ScriptedDriver::ScriptOpenResults(std::vector<FtStatus> perCall) {
    std::lock_guard lock(m_mutex);
    m_openResults.assign(perCall.begin(), perCall.end());
}

void ScriptedDriver::Arrive(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    m_queue.insert(m_queue.end(), bytes.begin(), bytes.end());
}

void ScriptedDriver::ArriveInSteps(const std::vector<std::vector<std::uint8_t>>& chunks) {
    std::lock_guard lock(m_mutex);
    m_chunks.insert(m_chunks.end(), chunks.begin(), chunks.end());
}

void ScriptedDriver::FailQueueStatusAtPoll(std::uint64_t k) {
    std::lock_guard lock(m_mutex);
    m_failPolls.insert(k);
}

void ScriptedDriver::Flood(std::uint8_t byte) {
    std::lock_guard lock(m_mutex);
    m_flood = byte;
}

void ScriptedDriver::FailWriteAt(std::uint64_t k) {
    std::lock_guard lock(m_mutex);
    m_failWrites.insert(k);
}

std::uint64_t ScriptedDriver::Polls() const {
    std::lock_guard lock(m_mutex);
    return m_polls;
}

std::size_t ScriptedDriver::Queued() const {
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

bool ScriptedDriver::Drained() const {
    std::lock_guard lock(m_mutex);
    return m_queue.empty() && m_chunks.empty() && !m_flood;
}

void ScriptedDriver::SetHook(std::function<void(const Call&)> hook) {
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

std::vector<std::vector<std::uint8_t>> ScriptedDriver::Writes() const {
    std::vector<std::vector<std::uint8_t>> writes;
    for (const Call& c : m_log.Calls()) {
        if (c.kind == Call::Kind::Write) writes.push_back(c.bytes);
    }
    return writes;
}

std::size_t ScriptedDriver::CountOf(Call::Kind kind) const {
    const auto calls = m_log.Calls();
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.kind == kind; }));
}

bool ScriptedDriver::IsOpen() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

const char* ScriptedDriver::LastDescription() const {
    std::lock_guard lock(m_mutex);
    return m_lastDescription;
}

std::vector<std::string> ScriptedDriver::Misuse() const {
    std::lock_guard lock(m_mutex);
    return m_misuse;
}

void ScriptedDriver::Finish(std::unique_lock<std::mutex>& lock, Call call) {
    m_log.Add(call);
    auto hook = m_hook;
    lock.unlock();
    if (hook) hook(call);
}

bool ScriptedDriver::NeedOpen(const char* what) {
    if (m_open) return true;
    m_misuse.push_back(std::string(what) + " while no device is open");
    return false;
}

FtStatus ScriptedDriver::ListDevices(std::uint32_t* count) {
    std::unique_lock lock(m_mutex);
    Call call = Make(Call::Kind::ListDevices);
    std::optional<std::uint32_t> answer = m_attached;
    if (!m_counts.empty()) {
        answer = m_counts.front();
        m_counts.pop_front();
    }
    if (answer) {
        *count = *answer;
        call.a = *answer;
    } else {
        call.status = kFtDeviceNotFound;
    }
    const FtStatus status = call.status;
    Finish(lock, std::move(call));
    return status;
}

FtStatus ScriptedDriver::OpenEx(const char* description) {
    std::unique_lock lock(m_mutex);
    Call call = Make(Call::Kind::OpenEx);
    call.text = description ? description : "";
    m_lastDescription = description;
    if (m_open) m_misuse.push_back("OpenEx while a device is open");
    if (!m_openResults.empty()) {
        call.status = m_openResults.front();
        m_openResults.pop_front();
    }
    if (call.status == kFtOk) m_open = true;
    const FtStatus status = call.status;
    Finish(lock, std::move(call));
    return status;
}

FtStatus ScriptedDriver::SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) {
    std::unique_lock lock(m_mutex);
    Call call = Make(Call::Kind::SetTimeouts, readMs, writeMs);
    if (!NeedOpen("SetTimeouts")) call.status = kFtInvalidHandle;
    const FtStatus status = call.status;
    Finish(lock, std::move(call));
    return status;
}

FtStatus ScriptedDriver::ResetDevice() {
    std::unique_lock lock(m_mutex);
    Call call = Make(Call::Kind::ResetDevice);
    if (!NeedOpen("ResetDevice")) call.status = kFtInvalidHandle;
    const FtStatus status = call.status;
    Finish(lock, std::move(call));
    return status;
}

void ScriptedDriver::SetLatencyTimerStatus(FtStatus status) {
    std::lock_guard lock(m_mutex);
    m_latencyStatus = status;
}

FtStatus ScriptedDriver::SetLatencyTimer(std::uint8_t ms) {
    std::unique_lock lock(m_mutex);
    Call call = Make(Call::Kind::SetLatencyTimer, ms);
    call.status = NeedOpen("SetLatencyTimer") ? m_latencyStatus : kFtInvalidHandle;
    const FtStatus status = call.status;
    Finish(lock, std::move(call));
    return status;
}

FtStatus ScriptedDriver::GetQueueStatus(std::uint32_t* rxBytes) {
    std::unique_lock lock(m_mutex);
    Call call = Make(Call::Kind::GetQueueStatus);
    const std::uint64_t poll = ++m_polls;
    if (!NeedOpen("GetQueueStatus")) {
        call.status = kFtInvalidHandle;
    } else if (m_failPolls.count(poll) != 0) {
        call.status = kFtIoError;
    } else {
        if (m_queue.empty() && !m_chunks.empty()) {
            // The next chunk lands just after this poll looked.
            const auto& chunk = m_chunks.front();
            m_queue.insert(m_queue.end(), chunk.begin(), chunk.end());
            m_chunks.pop_front();
            call.a = 0;
        } else {
            call.a = static_cast<std::uint32_t>(m_queue.size()) + (m_flood ? kFloodBacklog : 0);
        }
        *rxBytes = call.a;
    }
    const FtStatus status = call.status;
    Finish(lock, std::move(call));
    return status;
}

FtStatus ScriptedDriver::Read(std::uint8_t* buffer, std::uint32_t toRead, std::uint32_t* returned) {
    std::unique_lock lock(m_mutex);
    Call call = Make(Call::Kind::Read, toRead);
    std::uint32_t n = 0;
    if (!NeedOpen("Read")) {
        call.status = kFtInvalidHandle;
    } else {
        if (m_queue.empty() && !m_flood) m_misuse.push_back("Read with nothing waiting");
        while (n < toRead && !m_queue.empty()) {
            buffer[n++] = m_queue.front();
            call.bytes.push_back(m_queue.front());
            m_queue.pop_front();
        }
        while (n < toRead && m_flood) {
            buffer[n++] = *m_flood;
            call.bytes.push_back(*m_flood);
        }
    }
    *returned = n;
    const FtStatus status = call.status;
    Finish(lock, std::move(call));
    return status;
}

FtStatus ScriptedDriver::Write(const std::uint8_t* buffer, std::uint32_t toWrite,
                               std::uint32_t* written) {
    std::unique_lock lock(m_mutex);
    Call call = Make(Call::Kind::Write);
    call.bytes.assign(buffer, buffer + toWrite);
    *written = 0;
    const std::uint64_t write = ++m_writes;
    if (!NeedOpen("Write")) {
        call.status = kFtInvalidHandle;
    } else if (m_failWrites.count(write) != 0) {
        call.status = kFtIoError;
    } else {
        *written = toWrite;
    }
    const FtStatus status = call.status;
    Finish(lock, std::move(call));
    return status;
}

FtStatus ScriptedDriver::Close() {
    std::unique_lock lock(m_mutex);
    Call call = Make(Call::Kind::Close);
    if (!NeedOpen("Close")) call.status = kFtInvalidHandle;
    m_open = false;
    const FtStatus status = call.status;
    Finish(lock, std::move(call));
    return status;
}

}  // namespace qrt::test
