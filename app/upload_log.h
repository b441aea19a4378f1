// The upload log (the command line's --log FILE): one JSON line per device per upload, appended
// whole or not at all and synced to the disk, and the line itself, the same for a single upload
// and for every device of several (upload --all, the station).
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/loader_session.h"
#include "app/outcome.h"

namespace qrt {

// What one device's upload leaves for its log line.
struct UploadRecord {
    std::string serial;  // empty: not known (null in the line)
    std::string location;
    // The versions the device reported at start-up and after the version record, when it did.
    std::optional<DeviceVersions> before;
    std::optional<DeviceVersions> after;
    std::string carried;
    std::string sha256;  // of the carried image; empty when it was not loaded
    // The device's own outcome: how its flow ended, not whether an output could be written.
    Outcome outcome;
    LoaderSession::State state = LoaderSession::State::Starting;
    int failedBlock = -1;
    std::chrono::milliseconds duration{0};
};

// The record as one line of compact JSON, without its newline: time (now, UTC), serial number,
// location, loader version, versions before and after, carried version, the image's SHA-256,
// result, exit code, state, failed block, duration and, for a failure, its sentence as written.
std::string LogLine(const UploadRecord& record);

// The SHA-256 of the first `size` bytes of `image` in hex; empty when there are not that many.
std::string ImageSha256(const std::vector<std::uint8_t>& image, int size);

// The log file, opened for appending, so lines from other runs stay and each line lands at the
// end. A line is written whole or not at all: a write that ends short (a full disk, a file size
// limit) is cut back off the file, and a file whose last line an earlier run left unfinished
// gets a newline before the next line, so every line reads on its own. Each line is synced to
// the disk before Append returns. Instances of the program appending to one log take turns (an
// advisory lock), so none cuts back another's line; the threads of one process take turns too.
class UploadLog {
public:
    UploadLog() = default;
    ~UploadLog();
    UploadLog(const UploadLog&) = delete;
    UploadLog& operator=(const UploadLog&) = delete;

    // False with one sentence in `error` (for people) when the file cannot be opened for
    // appending; nothing has been touched then.
    bool Open(const std::string& path, std::string* error);
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }
    // One line (a newline is added), written and synced; false with the reason in `why` (the
    // system's own words, and whether a part of the line could not be cut back off). Safe from
    // any thread once the log is open.
    bool Append(const std::string& line, Text* why);

private:
    // Whether the byte before `size` is a newline (also true for an empty file, and where the
    // file cannot be read back).
    bool EndsInNewline(long long size) const;

    int m_fd = -1;
    int m_readFd = -1;  // the same file, for reading its last byte; -1 when it cannot be read
    bool m_regular = false;
    std::string m_path;
    std::mutex m_appending;  // held by the thread appending a line
};

// What a failed Append means, as a warning: the log lacks the line of the device with `serial`
// (of this upload, when it is empty).
Text LogLineLost(const std::string& path, const std::string& serial, const Text& why);
// The same as a clause for a run's outcome ("the log file ... could not take ...").
Text LogLineLostClause(const std::string& path, const Text& why);

}  // namespace qrt
