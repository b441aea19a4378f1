// upload --all: every attached QRT USB Interface at once (app/upload_pool.h), each device's
// progress and result as it comes, a table of them at the end, exit code 0 only when every one
// succeeded and none was left alone.
#include <algorithm>
#include <memory>

#include "app/device_listing.h"
#include "app/translations.h"
#include "app/upload_log.h"
#include "app/upload_pool.h"
#include "cli/commands.h"
#include "cli/json_events.h"
#include "cli/record_use.h"
#include "cli/results_table.h"
#include "cli/several_devices.h"
#include "loader/loader_client.h"

namespace qrt::cli {

namespace {

using Clock = std::chrono::steady_clock;

// The context named here has to match the first argument of each QT_TRANSLATE_NOOP below: the
// macro only marks the text for extraction and yields the bare source string, so a different
// context would leave the translation unfound.
Text Sentence(const char* source, std::vector<Text> args) {
    return Text("qrt::cli::Many", source, std::move(args));
}
Text Count(std::size_t value) { return Text::Value(std::to_string(value)); }

}  // namespace

ExitCode RunUploadAllCommand(const RunRequest& request, const Release& release,
                             Interrupts& interrupts, const Streams& streams) {
    OutputWriter writer(streams.out, streams.err);
    const std::string carried = VersionText(release.versionMajor, release.versionMinor);
    DeviceListing::Problem problem;
    const auto listing = DeviceListing::Open(request.link, release, &problem);
    if (!listing) return SayListingProblem(writer, request, problem);
    UploadLog log;
    if (!OpenLogIfAsked(writer, request, &log)) return ExitCode::Usage;
    RunRecord record;
    // Log and record are both opened before the wait for devices, so a file that cannot be opened
    // ends the run as a usage error with no upload started. The station passes true here to get
    // its own record file.
    if (!OpenRunRecord(writer, request, false, &record)) return ExitCode::Usage;
    // Every QRT device attached now; when there is none yet, they get the wait to appear.
    const AttachedQrt attached = listing->AwaitQrtDevices(request.wait, interrupts.Flag());
    for (const Text& sentence : attached.leftAlone) Warn(writer, request.json, sentence);
    // Only when both lists are empty does the run end here. With devices left alone but none
    // flashable it goes on: no upload starts, the loop is skipped, and the exit code becomes
    // SomeFailed unless the run was interrupted.
    if (attached.flashable.empty() && attached.leftAlone.empty()) {
        const Outcome outcome = Judge(listing->NothingAttached(request.wait, interrupts.Raised()));
        if (request.json) {
            ResultFields result;
            result.command = Command::Upload;
            result.exit = outcome.code;
            result.error = outcome.sentence.Written();
            writer.Json(ResultEvent(result));
        }
        writer.Err(ErrorLine(outcome.sentence));
        return outcome.code;
    }
    const std::size_t count = attached.flashable.size();
    if (!request.json && !request.quiet) {
        writer.Err(Shown(
            count == 1 ? Sentence(QT_TRANSLATE_NOOP("qrt::cli::Many",
                                                    "Uploading to %1 device through the %2."),
                                  {Count(count), Text::Value(listing->DriverName())})
                       : Sentence(QT_TRANSLATE_NOOP("qrt::cli::Many",
                                                    "Uploading to %1 devices through the %2."),
                                  {Count(count), Text::Value(listing->DriverName())})));
    }
    // The pool gets the flag of the first interrupt, where the station passes the second one, so a
    // single Ctrl+C already reaches the running uploads.
    UploadPool pool(release, request.wait, interrupts.Flag(), log.IsOpen() ? &log : nullptr,
                    record.Keeper(), record.station);
    UploadsView view(writer, request, carried, streams.errIsTerminal, &log);
    // The callback holds the pool by reference, so it must be cleared before the pool goes out of
    // scope.
    interrupts.SetWake([&pool] { pool.WakeAll(); });
    for (const FtDeviceInfo& device : attached.flashable) {
        // The number Start returns ties the view's reporter to the upload, and the sort below uses
        // it to restore the start order.
        view.Started(pool.Start(device, listing->Options()), device);
    }
    std::vector<std::unique_ptr<UnitResult>> ended;
    while (pool.Running() > 0) {
        // With bars the wait ends after at most 200 ms so they can be redrawn. Without them
        // nothing needs a regular redraw, so the deadline is an hour off, and the loop simply
        // waits again if it passes.
        const auto deadline = Clock::now() + (view.Bars() ? kRedraw : std::chrono::hours(1));
        // Unlike the station, which drops each result once shown, this run keeps them all for the
        // table and the exit list.
        for (auto& result : view.Show(pool.Take(deadline))) ended.push_back(std::move(result));
    }
    interrupts.SetWake({});
    writer.SetBars({});
    // In the order the uploads started.
    std::sort(ended.begin(), ended.end(),
              [](const auto& a, const auto& b) { return a->unit < b->unit; });

    // Counts only uploads that ran. With three flashable devices, one of which fails, and one more
    // left alone, failed is 1: the messages say 1 of 3 failed and, separately, 1 left alone.
    std::size_t failed = 0;
    std::vector<DeviceExit> exits;
    for (const std::unique_ptr<UnitResult>& result : ended) {
        if (result->outcome.code != ExitCode::Success) ++failed;
        exits.push_back({result->serial, result->outcome.code});
    }
    // A device left alone was not flashed: the run did not do what it was asked.
    ExitCode code = interrupts.Raised()                         ? ExitCode::Interrupted
                    : failed > 0 || !attached.leftAlone.empty() ? ExitCode::SomeFailed
                                                                : ExitCode::Success;
    const UploadPool::Totals& totals = pool.Counted();
    RecordGaps gaps;
    // Must come before Concluded, which needs to know whether a unit is missing from the record to
    // settle the code that the summary then carries.
    const bool recordLost = SayRecordEnd(writer, request, record, &gaps);
    code = Concluded(code, totals, writer, recordLost);
    if (request.json) {
        writer.Json(UploadSummaryEvent(code, exits, failed, attached.leftAlone.size(),
                                       totals.unlogged, record.keeper ? &gaps : nullptr));
    } else {
        // Empty when every attached device was left alone; then no table is printed.
        if (!ended.empty()) writer.Out(ResultsTable(ended));
        if (failed > 0) {
            writer.Err(ErrorLine(Sentence(
                QT_TRANSLATE_NOOP("qrt::cli::Many",
                                  "%1 of %2 devices failed; the table gives each one's exit code."),
                {Count(failed), Count(ended.size())})));
        }
        const std::size_t alone = attached.leftAlone.size();
        if (alone > 0) {
            writer.Err(ErrorLine(
                alone == 1 ? Sentence(QT_TRANSLATE_NOOP("qrt::cli::Many",
                                                        "%1 device was left alone, as the "
                                                        "warnings above say."),
                                      {Count(alone)})
                           : Sentence(QT_TRANSLATE_NOOP("qrt::cli::Many",
                                                        "%1 devices were left alone, as the "
                                                        "warnings above say."),
                                      {Count(alone)})));
        }
    }
    SayUnlogged(writer, totals, request.logFile);
    // Checked again because the summary and table were written after Concluded looked at the
    // output, and they can be lost too.
    return OutputChecked(code, writer);
}

}  // namespace qrt::cli
