// What the several-device commands (list, upload --all, the station) share: the failure of
// their listing, the warnings of devices left alone, the view of a pool's uploads (each device's
// reporter, its end as a line or a JSON event, the bars), and the log's missing lines.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/device_listing.h"
#include "app/upload_log.h"
#include "app/upload_pool.h"
#include "cli/command_line.h"
#include "cli/output.h"
#include "cli/reporter.h"

namespace qrt::cli {

// How often a terminal's bars are redrawn while nothing else happens.
inline constexpr std::chrono::milliseconds kRedraw{200};

// The listing's problem said: a usage error on standard error, or the command's failure (its
// JSON result too). Returns the exit code.
ExitCode SayListingProblem(OutputWriter& writer, const RunRequest& request,
                           const DeviceListing::Problem& problem);
// Opens --log FILE when one is given, before any device is touched; a log that cannot be opened
// is a usage error, said on standard error.
bool OpenLogIfAsked(OutputWriter& writer, const RunRequest& request, UploadLog* log);
// A warning of the run, not of one device.
void Warn(OutputWriter& writer, bool json, const Text& text);
// `code`, unless the devices all succeeded and the log lacks a line or standard output lost
// something. Decided before the summary is written, so the summary says the code the program
// ends with.
// `recordLost`: the production record lacks a unit that neither it nor its spool could keep.
ExitCode Concluded(ExitCode code, const UploadPool::Totals& totals, const OutputWriter& writer,
                   bool recordLost = false);
ExitCode OutputChecked(ExitCode code, const OutputWriter& writer);
// The log's missing lines at the end of the run, said once for all of them.
void SayUnlogged(OutputWriter& writer, const UploadPool::Totals& totals, const std::string& path);

// The uploads of several devices as the command line shows them.
class UploadsView {
public:
    // `log`: the run's log, or null without one.
    UploadsView(OutputWriter& writer, const RunRequest& request, std::string carried,
                bool errIsTerminal, const UploadLog* log);

    // The pool started `unit` for `device`.
    void Started(std::size_t unit, const FtDeviceInfo& device);
    // Shows `events` as they came and redraws the bars; returns the ends among them, in order.
    std::vector<std::unique_ptr<UnitResult>> Show(std::deque<PoolEvent> events);
    // Bars are redrawn on a terminal (not with --json or -q).
    bool Bars() const { return m_bars; }

private:
    // A unit's end: the log's missing line said, then its result.
    void Ended(const Reporter& reporter, const UnitResult& result);
    void UpdateBars();

    OutputWriter& m_writer;
    const bool m_json;
    const bool m_quiet;
    const bool m_errIsTerminal;
    const bool m_bars;
    const std::string m_carried;
    const UploadLog* const m_log;
    // The running units' reporters, in the order they started.
    std::map<std::size_t, std::unique_ptr<Reporter>> m_running;
};

}  // namespace qrt::cli
