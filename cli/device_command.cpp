// info and upload of one device: the log opened and, with --serial, the devices listed before
// anything is touched; the device's run (app/device_run.h) on the main thread, its reply waits in
// Qt's event loop as the window's are, with the bar's ticker; its log line, then its result.
#include <cerrno>
#include <cstring>
#include <optional>

#include "app/device_link.h"
#include "app/device_run.h"
#include "app/qt_event_pump.h"
#include "app/translations.h"
#include "app/unit_record.h"
#include "app/upload_log.h"
#include "base/error_text.h"
#include "cli/cli_face.h"
#include "cli/commands.h"
#include "cli/record_use.h"
#include "cli/reporter.h"

namespace qrt::cli {

namespace {

using State = LoaderSession::State;

Text OutProblem(const Reporter& reporter) {
    return Text(
        "qrt::cli::Outcome",
        QT_TRANSLATE_NOOP("qrt::cli::Outcome", "standard output could not be written in full (%1)"),
        {Text::Value(ErrorText(reporter.OutError()))});
}

// The run and what it left; nothing, with one sentence in `usageProblem`, when the link cannot be
// opened as asked (a fault plan that does not parse, a trace file that cannot be written, a
// driver this build lacks, a log that cannot be appended to): a usage error, before anything has
// started.
// The device's link is made in `device`, which the caller keeps until the result is written: the
// result goes out once the restart has, and the device's close (which can take FTDI's library
// half a second) follows it.
std::optional<RunFacts> Run(const RunRequest& request, const Release& release,
                            Interrupts& interrupts, Reporter& reporter, OutputWriter& writer,
                            std::optional<DeviceLink>& device, std::string* usageProblem) {
    LinkOptions options = request.link;
    const bool refused = DeviceLink(options, release).Refused();
    // The log is opened before any device is touched. A refused run touches none and writes no
    // line.
    UploadLog log;
    if (!refused && !request.logFile.empty() && !log.Open(request.logFile, usageProblem)) {
        return std::nullopt;
    }
    // So is the production record: a result is never made that it cannot keep.
    RunRecord record;
    if (!refused && !OpenRunRecord(writer, request, false, &record)) {
        usageProblem->clear();
        return std::nullopt;
    }
    // With --serial the devices are listed through a driver of their own, so an unknown serial
    // number can be told from a device that did not open; the link shares its simulated bus.
    std::optional<DeviceLink> listing;
    RunFacts before;
    before.command = request.command;
    before.wait = request.wait;
    before.carriedVersion = VersionText(release.versionMajor, release.versionMinor);
    before.serialNumber = options.serialNumber;
    if (!options.serialNumber.empty() && !refused) {
        listing.emplace(options, release);
        if (!listing->Open(usageProblem)) return std::nullopt;
        options.simBus = listing->Bus();
        if (!ListBeforeRun(*listing, before)) return before;
    }
    DeviceLink& link = device.emplace(options, release);
    // A refused link (a demonstration build and a device reached through a driver) is never
    // opened: the run's start-up refuses it before any driver is loaded.
    if (!link.Refused() && !link.Open(usageProblem)) return std::nullopt;

    // The reply waits run Qt's event loop, as the window's do: the same pump, so the waits end
    // on the same wake-ups, and the progress bar's timer fires while a reply is awaited.
    QtEventPump pump;
    CliFace face(reporter, link.DriverName());
    DeviceRun run(link, face, pump, release);
    // An interrupt ends every wait of the flow at once and stops the flow where it is; the last
    // words it may have to write without the program say what the device has been left with.
    run.SetStopFlag(&interrupts.Flag());
    interrupts.SetWake([&pump] { pump.Wake(); });
    run.SetProgress([&interrupts](const RunFacts& facts) {
        interrupts.SetFallback(Shown(InterruptedSentence(facts)));
    });
    if (listing) run.SetListing(&*listing);
    DeviceRunEnd end = run.Run(request.command, request.wait);
    interrupts.SetWake({});
    for (const Text& warning : end.warnings) reporter.Warning(warning);
    RunFacts& facts = end.facts;
    if (facts.location.empty()) facts.location = before.location;
    if (reporter.OutError() != 0) facts.outputProblem = OutProblem(reporter);

    // The upload's line in the log, written and synced before the result is shown. A line that
    // cannot be written is said, and counts as output lost.
    if (log.IsOpen() && LogLineDue(facts)) {
        Text why;
        if (!log.Append(LogLine(RecordOf(end)), &why)) {
            reporter.Warning(LogLineLost(log.Path(), facts.serialNumber, why));
            if (facts.outputProblem.Empty()) {
                facts.outputProblem = LogLineLostClause(log.Path(), why);
            }
        }
    }
    // Then the production record, committed (or in its spool) before the result is shown. An
    // upload neither could keep counts as output lost.
    if (record.keeper && LogLineDue(facts)) {
        const AddOutcome kept = record.keeper->Add(UnitUploadOf(end, record.station));
        if (kept.kept != Kept::Stored) {
            reporter.Warning(UnitRecordWarning(kept.kept, facts.serialNumber, kept.problem));
        }
        if (kept.kept == Kept::Lost && facts.outputProblem.Empty()) {
            facts.outputProblem = UnrecordedClause(record.keeper->Target(), kept.problem);
        }
    }
    return facts;
}

// Judges `facts`, writes the result (and a failure found only in writing it) and returns the
// exit code.
ExitCode Report(RunFacts facts, Reporter& reporter) {
    Outcome outcome = Judge(facts);
    const bool haveVersions = facts.state == State::Finished || facts.state == State::Restored;
    reporter.Result(facts.command, outcome, facts.state, haveVersions ? &facts.versions : nullptr,
                    facts.failedBlock, facts.blocksDone - 1,
                    DeviceUsed(facts) ? facts.serialNumber : std::string());
    if (outcome.code == ExitCode::Success && reporter.OutError() != 0) {
        // Standard output could not take the result itself.
        facts.outputProblem = OutProblem(reporter);
        outcome = Judge(facts);
        reporter.LateFailure(outcome.sentence);
    }
    return outcome.code;
}

}  // namespace

ExitCode RunDeviceCommand(const RunRequest& request, const Release& release, Interrupts& interrupts,
                          const Streams& streams, bool outClosed) {
    OutputWriter writer(streams.out, streams.err);
    // Log lines would tear a bar redrawn in place: the caller says a terminal only without -v.
    Reporter reporter(writer, {.json = request.json,
                               .errIsTerminal = streams.errIsTerminal,
                               .quiet = request.quiet,
                               .carried = VersionText(release.versionMajor, release.versionMinor),
                               .image = ReleaseImageFacts(release)});
    if (outClosed) writer.MarkOutFailed(EBADF);
    std::string usageProblem;
    // Outlives the result: its destruction waits for the device's close.
    std::optional<DeviceLink> device;
    const std::optional<RunFacts> facts =
        Run(request, release, interrupts, reporter, writer, device, &usageProblem);
    if (!facts) {
        // The record's refusal is said already, as a usage error of its own.
        if (usageProblem.empty()) return ExitCode::Usage;
        const std::string text = UsageText(usageProblem);
        std::fwrite(text.data(), 1, text.size(), streams.err);
        std::fflush(streams.err);
        return ExitCode::Usage;
    }
    return Report(*facts, reporter);
}

}  // namespace qrt::cli
