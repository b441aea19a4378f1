// station: waits for devices and uploads to each QRT USB Interface as it appears, as the station's
// rules say (app/station_policy.h), printing each unit's line as it ends; Ctrl+C lets the running
// uploads finish (a second one stops them) and prints the session's totals. A session keeps its
// totals and the units still attached or running, nothing of the units it is done with.
#include <algorithm>

#include "app/device_listing.h"
#include "app/station_policy.h"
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

Text Sentence(const char* source, std::vector<Text> args) {
    return Text("qrt::cli::Many", source, std::move(args));
}
Text Count(std::size_t value) { return Text::Value(std::to_string(value)); }

}  // namespace

ExitCode RunStationCommand(const RunRequest& request, const Release& release,
                           Interrupts& interrupts, const Streams& streams) {
    OutputWriter writer(streams.out, streams.err);
    DeviceListing::Problem problem;
    const auto listing = DeviceListing::Open(request.link, release, &problem);
    if (!listing) return SayListingProblem(writer, request, problem);
    UploadLog log;
    if (!OpenLogIfAsked(writer, request, &log)) return ExitCode::Usage;
    // The station records into its own file unless --db says otherwise.
    RunRecord record;
    if (!OpenRunRecord(writer, request, true, &record)) return ExitCode::Usage;
    // The first interrupt only ends the session once the running uploads have finished; the
    // second stops them where they are.
    interrupts.SetPatient(true);
    UploadPool pool(release, request.wait, interrupts.Second(), log.IsOpen() ? &log : nullptr,
                    record.Keeper(), record.station);
    UploadsView view(writer, request, VersionText(release.versionMajor, release.versionMinor),
                     streams.errIsTerminal, &log);
    interrupts.SetWake([&pool] { pool.WakeAll(); });
    if (!request.json && !request.quiet) {
        writer.Err(Shown(
            Sentence(QT_TRANSLATE_NOOP("qrt::cli::Many",
                                       "Station: waiting for devices through the %1; plug a QRT "
                                       "USB Interface in to flash it. Ctrl+C ends the session."),
                     {Text::Value(listing->DriverName())})));
    }
    StationPolicy policy;
    // While neither the record nor its spool can keep a result, no unit is started: each stays
    // attached and is flashed once a result can be kept again. Said once each time it begins.
    bool cannotKeep = false;
    auto nextPoll = Clock::now();
    while (!interrupts.Raised() || pool.Running() > 0) {
        const auto now = Clock::now();
        if (now >= nextPoll && !interrupts.Raised()) {
            nextPoll = now + StationPolicy::kPoll;
            const StationPolicy::Look look = policy.Attached(listing->List());
            for (const Text& sentence : look.warnings) Warn(writer, request.json, sentence);
            Text why;
            const bool keepable =
                look.flash.empty() || !record.keeper || record.keeper->CanKeep(&why);
            if (!keepable && !cannotKeep) Warn(writer, request.json, why);
            cannotKeep = !keepable && (cannotKeep || !look.flash.empty());
            for (const FtDeviceInfo& device : look.flash) {
                if (!keepable) {
                    policy.NotStarted(device.serialNumber);
                    continue;
                }
                view.Started(pool.Start(device, listing->Options()), device);
            }
        }
        const auto deadline = view.Bars() ? std::min(nextPoll, now + kRedraw) : nextPoll;
        for (const auto& ended :
             view.Show(pool.Take(interrupts.Raised() ? now + kRedraw : deadline))) {
            policy.Ended(ended->serial);
            if (!request.json) writer.Out(StationLine(*ended));
            // Its log line and result are out and counted: the session keeps nothing more of it.
        }
    }
    interrupts.SetWake({});
    writer.SetBars({});

    const UploadPool::Totals& totals = pool.Counted();
    RecordGaps gaps;
    const bool recordLost = SayRecordEnd(writer, request, record, &gaps);
    ExitCode code = interrupts.Second().load() ? ExitCode::Interrupted
                    : totals.failed > 0        ? ExitCode::SomeFailed
                                               : ExitCode::Success;
    code = Concluded(code, totals, writer, recordLost);
    if (request.json) {
        writer.Json(StationSummaryEvent(code, totals.ended, totals.failed, totals.unlogged,
                                        record.keeper ? &gaps : nullptr));
    } else {
        writer.Out(Shown(Sentence(QT_TRANSLATE_NOOP("qrt::cli::Many",
                                                    "Station session: %1 uploads, %2 "
                                                    "succeeded, %3 failed."),
                                  {Count(totals.ended), Count(totals.ended - totals.failed),
                                   Count(totals.failed)})) +
                   "\n");
    }
    SayUnlogged(writer, totals, request.logFile);
    return OutputChecked(code, writer);
}

}  // namespace qrt::cli
