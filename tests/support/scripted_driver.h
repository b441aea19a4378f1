// A scripted stand-in for the FTDI driver: device counts and open results per call, bytes that
// arrive in steps, queue-status failures at chosen polls, and a record of every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "link/ft_driver.h"
#include "tests/support/call_log.h"

namespace qrt::test {

class ScriptedDriver final : public FtDriver {
public:
    // Its failures answer with the driver's own statuses (link/ft_driver.h).
    ScriptedDriver() = default;

    // --- discovery and opening ---
    // Answers of the next ListDevices calls, one per call: a count, or nullopt for a call that
    // fails without writing the count. After the script, every call reports Attached().
    void ScriptDeviceCounts(std::vector<std::optional<std::uint32_t>> perCall);
    void SetAttached(std::uint32_t count);  // 1 until changed
    // Statuses of the next OpenEx calls, one per call; after the script every open succeeds.
    void ScriptOpenResults(std::vector<FtStatus> perCall);
    // What every SetLatencyTimer call answers (kFtOk until changed).
    void SetLatencyTimerStatus(FtStatus status);

    // --- receive queue ---
    // Bytes that are waiting from now on.
    void Arrive(std::span<const std::uint8_t> bytes);
    // Bytes that arrive in steps: each chunk becomes readable at a poll that finds the queue
    // empty (that poll still reports 0), after the chunks before it have been read.
    void ArriveInSteps(const std::vector<std::vector<std::uint8_t>>& chunks);
    // The K-th GetQueueStatus call since construction (1-based) fails; nothing else happens at
    // that poll, so the next one sees what K would have seen.
    void FailQueueStatusAtPoll(std::uint64_t k);
    // From now on the queue never runs dry: behind the queued bytes `byte` waits without end
    // (the queue status reports kFloodBacklog more), as from a device that streams.
    static constexpr std::uint32_t kFloodBacklog = 4096;
    void Flood(std::uint8_t byte);
    std::uint64_t Polls() const;
    // Bytes readable now (not counting chunks still to come).
    std::size_t Queued() const;
    // Nothing readable and no chunk still to come.
    bool Drained() const;

    // --- writes ---
    // The K-th Write call since construction (1-based) fails with kIoError, writing nothing.
    void FailWriteAt(std::uint64_t k);

    // --- hook ---
    // Runs on the calling thread after each call has been recorded and before it returns, with
    // no lock held (it may call back into the double, for example to queue a reply to a write).
    void SetHook(std::function<void(const Call&)> hook);

    // --- record ---
    CallLog& Log() { return m_log; }
    const CallLog& Log() const { return m_log; }
    std::vector<std::vector<std::uint8_t>> Writes() const;
    std::size_t CountOf(Call::Kind kind) const;
    bool IsOpen() const;
    // The pointer the last OpenEx received (to check which buffer the description came from).
    const char* LastDescription() const;
    // Calls the link must never make: a handle call while no device is open, an open while one
    // is open, a read with nothing waiting. Each is recorded with a short reason.
    std::vector<std::string> Misuse() const;

    // --- FtDriver ---
    FtStatus ListDevices(std::uint32_t* count) override;
    FtStatus OpenEx(const char* description) override;
    FtStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override;
    FtStatus ResetDevice() override;
    FtStatus SetLatencyTimer(std::uint8_t ms) override;
    FtStatus GetQueueStatus(std::uint32_t* rxBytes) override;
    FtStatus Read(std::uint8_t* buffer, std::uint32_t toRead, std::uint32_t* returned) override;
    FtStatus Write(const std::uint8_t* buffer, std::uint32_t toWrite,
                   std::uint32_t* written) override;
    FtStatus Close() override;

private:
    // Records the call, then runs the hook without the lock.
    void Finish(std::unique_lock<std::mutex>& lock, Call call);
    bool NeedOpen(const char* what);  // lock held

    mutable std::mutex m_mutex;
    CallLog m_log;
    std::function<void(const Call&)> m_hook;

    std::deque<std::optional<std::uint32_t>> m_counts;
    std::uint32_t m_attached = 1;
    std::deque<FtStatus> m_openResults;
    FtStatus m_latencyStatus = kFtOk;
    bool m_open = false;
    const char* m_lastDescription = nullptr;

    std::deque<std::uint8_t> m_queue;
    std::deque<std::vector<std::uint8_t>> m_chunks;
    std::set<std::uint64_t> m_failPolls;
    std::uint64_t m_polls = 0;
    std::optional<std::uint8_t> m_flood;
    std::set<std::uint64_t> m_failWrites;
    std::uint64_t m_writes = 0;

    std::vector<std::string> m_misuse;
};

}  // namespace qrt::test
