// One ordered record of what the link did: every driver call and every pause, so a test can
// read a whole exchange as a table, one row a step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "link/ft_driver.h"
#include "tests/support/test_helpers.h"

namespace qrt::test {

struct Call {
    enum class Kind {
        ListDevices,
        OpenEx,
        SetTimeouts,
        ResetDevice,
        SetLatencyTimer,
        GetQueueStatus,
        Read,
        Write,
        Close,
        Sleep,
    };
    Kind kind = Kind::ListDevices;
    FtStatus status = kFtOk;
    // ListDevices, GetQueueStatus: the count reported; Read: the bytes asked for; SetTimeouts: the
    // read time-out; SetLatencyTimer: the timer in milliseconds; Sleep: the pause in milliseconds.
    std::uint32_t a = 0;
    // SetTimeouts: the write time-out.
    std::uint32_t b = 0;
    // Read: the bytes handed out; Write: the bytes written.
    std::vector<std::uint8_t> bytes;
    // OpenEx: the description passed.
    std::string text;
};

// Thread-safe: the link thread appends while a test thread may read.
class CallLog {
public:
    void Add(Call call);
    std::vector<Call> Calls() const;
    std::size_t Size() const;
    void Clear();

    // The calls from index `from` on as short rows:
    //   "list 1", "list failed", "open", "open failed", "timeouts 100 100", "reset",
    //   "latency 2" (or "latency 2 failed"), "close",
    //   "empty" (queue status 0), "queue failed", "queue N" (N waiting, not read at once),
    //   "rx 0F 0F 01 FF 04" (a run of polls that each found bytes waiting and read exactly one),
    //   "read N -> XX" (any other read), "tx 0F 0F 00 02 FE 04", "sleep 5".
    std::vector<std::string> Rows(std::size_t from = 0) const;
    static std::vector<std::string> Rows(const std::vector<Call>& calls, std::size_t from = 0);

private:
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

}  // namespace qrt::test
