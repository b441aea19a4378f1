// The command line's run over one device and its report.
#include "cli/cli_run.h"

#include <algorithm>
#include <cstring>

#include "app/device_link.h"
#include "app/loader_session.h"
#include "app/qt_event_pump.h"
#include "app/trace_writer.h"
#include "app/translations.h"
#include "cli/cli_face.h"
#include "cli/upload_log.h"

namespace qrt::cli {

namespace {

using State = LoaderSession::State;

// How long the link thread gets to end after the run before the program gives up on it.
constexpr std::chrono::milliseconds kStopBound{2000};

Text OutProblem(const Reporter& reporter) {
    return Text(
        "qrt::cli::Outcome",
        QT_TRANSLATE_NOOP("qrt::cli::Outcome", "standard output could not be written in full (%1)"),
        {Text::Value(std::strerror(reporter.OutError()))});
}

// The upload's line in the log, written and synced before the result is shown: for a device
// the run used, or the one --serial named when it was attached but did not open (upload --all
// logs such a device too). A line that cannot be written is said, and counts as output lost.
void WriteLogLine(UploadLog& log, const LoaderSession& session, const CliFace& face,
                  RunFacts& facts, std::chrono::milliseconds duration, Reporter& reporter) {
    const bool namedAndAttached = facts.state == State::NoDevice && !facts.cannotList &&
                                  !facts.serialNumber.empty() && !facts.serialUnknown &&
                                  !facts.interrupted;
    if (facts.command != Command::Upload || !(DeviceUsed(facts) || namedAndAttached)) return;
    RunFacts own = facts;
    own.outputProblem = {};  // the line is the device's outcome, not the outputs'
    UploadRecord record;
    record.serial = facts.serialNumber;
    record.location = facts.location;
    const std::vector<DeviceVersions>& shown = face.VersionsShown();
    if (!shown.empty()) record.before = shown.front();
    if (shown.size() > 1) record.after = shown.back();
    record.carried = facts.carriedVersion;
    record.sha256 = ImageSha256(session.Client().Image, facts.imageSize);
    record.outcome = Judge(own);
    record.state = facts.state;
    record.failedBlock = facts.failedBlock;
    record.duration = duration;
    Text why;
    if (log.Append(LogLine(record), &why)) return;
    reporter.Warning(LogLineLost(log.Path(), facts.serialNumber, why));
    if (facts.outputProblem.Empty()) facts.outputProblem = LogLineLostClause(log.Path(), why);
}

}  // namespace

void GatherProgress(const LoaderSession& session, RunFacts& facts) {
    facts.state = session.CurrentState();
    facts.lastStep = session.LastStep();
    facts.blocksDone = session.BlocksDone();
    facts.blockCount = session.BlockCount();
    facts.versions = session.LastVersions();
    facts.reportedVersion = VersionText(facts.versions.currentMajor, facts.versions.currentMinor);
}

void GatherEnd(const LoaderSession& session, const DeviceLink& device, RunFacts& facts) {
    facts.greetingFailed =
        facts.state == State::NoLink && session.LastStep() == protocol::RequestKind::Greeting;
    facts.driverName = device.DriverName();
    facts.backEnd = device.BackEnd();
    facts.driverLibraryMissing = DriverLibraryMissing(device);
    if (facts.state == State::NoDevice) facts.accessProblem = device.AccessProblem();
    facts.driverProblem = device.DriverProblem();
    facts.failedBlock = session.FailedBlock();
    facts.imageSize = session.Client().ImageSize;
}

std::optional<RunFacts> Run(const RunRequest& request, const Release& release,
                            Interrupts& interrupts, Reporter& reporter, std::string* usageProblem) {
    RunFacts facts;
    facts.command = request.command;
    facts.wait = request.wait;
    facts.carriedVersion = VersionText(release.versionMajor, release.versionMinor);

    LinkOptions options = request.link;
    facts.serialNumber = options.serialNumber;
    const bool refused = DeviceLink(options, release).Refused();
    // The log is opened before any device is touched; one that cannot be is a usage error. A
    // refused run touches none and writes no line.
    UploadLog log;
    if (!refused && !request.logFile.empty() && !log.Open(request.logFile, usageProblem)) {
        return std::nullopt;
    }
    // With --serial the devices are listed through a driver of their own, so an unknown serial
    // number can be told from a device that did not open; the link shares its simulated bus.
    std::optional<DeviceLink> lister;
    if (!options.serialNumber.empty() && !refused) {
        lister.emplace(options, release);
        if (!lister->Open(usageProblem)) return std::nullopt;
        options.simBus = lister->Bus();
        std::vector<FtDeviceInfo> attached;
        if (!lister->DriverMissing() && !lister->List(&attached)) {
            facts.cannotList = true;
            facts.driverName = lister->DriverName();
            return facts;
        }
        for (const FtDeviceInfo& info : attached) {
            if (info.serialNumber == options.serialNumber) facts.location = info.location;
        }
    }
    DeviceLink device(options, release);
    // A refused link (a demonstration build and a device reached through a driver) is never
    // opened: the session's start-up refuses it before any driver is loaded.
    if (!device.Refused() && !device.Open(usageProblem)) return std::nullopt;

    // The reply waits run Qt's event loop, as the window's do: the same pump, so the waits end
    // on the same wake-ups, and the progress bar's timer fires while a reply is awaited.
    QtEventPump pump;
    CliFace face(reporter, device.DriverName());
    LoaderSession session(face, SystemPacer(), pump, release);
    // An interrupt ends every wait of the flow at once and stops the flow where it is.
    session.SetStopFlag(&interrupts.Flag());
    interrupts.SetWake([&pump] { pump.Wake(); });

    // What the device has been left with so far, for the facts and for last words that an
    // interrupt may have to write without the program's help.
    const auto gather = [&] { GatherProgress(session, facts); };
    face.SetProgressHook([&] {
        gather();
        facts.restartWritten = false;
        interrupts.SetFallback(Shown(InterruptedSentence(facts)));
    });
    const auto started = std::chrono::steady_clock::now();
    facts.state = session.StartUp(device, request.wait);
    if (facts.state == State::ImageFailed) {
        facts.imageProblem = session.ImageProblem();
    } else if (facts.state == State::Ready) {
        if (request.command == Command::Info) {
            session.Cancel();
        } else {
            session.Upload();
        }
    }
    gather();
    // The last restart must reach the device before the program ends, or the device stays in
    // its loader; whether it did is part of the outcome. An interrupt does not wait for it.
    if (!interrupts.Raised()) session.WaitForRestart();
    const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    facts.restartWritten = session.RestartWritten();
    facts.recordAcknowledged = session.RecordAcknowledged();
    interrupts.SetFallback(Shown(InterruptedSentence(facts)));
    if (!device.Stop(kStopBound)) {
        reporter.Warning(
            Text("qrt::cli::Outcome",
                 QT_TRANSLATE_NOOP("qrt::cli::Outcome", "The link thread did not end within %1."),
                 {Text::Value(DurationText(kStopBound))}));
    }
    if (TraceWriter* trace = device.Trace(); trace && !trace->Close()) {
        const Text path = Text::Value(trace->Path());
        const Text why = Text::Value(trace->Problem());
        reporter.Warning(Text("qrt::cli::Outcome",
                              QT_TRANSLATE_NOOP("qrt::cli::Outcome",
                                                "The trace file \"%1\" could not be written in "
                                                "full: %2."),
                              {path, why}));
        facts.outputProblem = Text("qrt::cli::Outcome",
                                   QT_TRANSLATE_NOOP("qrt::cli::Outcome",
                                                     "the trace file \"%1\" could not be written "
                                                     "in full (%2)"),
                                   {path, why});
    }
    if (reporter.OutError() != 0) facts.outputProblem = OutProblem(reporter);
    facts.interrupted = interrupts.Raised();
    interrupts.SetWake({});

    GatherEnd(session, device, facts);
    if (facts.state == State::NoDevice && lister) {
        std::vector<FtDeviceInfo> attached;
        lister->List(&attached);
        facts.attachedSerials = QrtSerialNumbers(attached);
        facts.serialUnknown = std::find(facts.attachedSerials.begin(), facts.attachedSerials.end(),
                                        facts.serialNumber) == facts.attachedSerials.end();
    }
    if (options.serialNumber.empty()) {
        // Which device the link's listing showed, or why it opened none.
        const PickVerdict pick = device.LastPick();
        if (pick.device) {
            facts.serialNumber = pick.device->serialNumber;
            facts.location = pick.device->location;
        }
        if (facts.state == State::NoDevice && !pick.open) {
            for (const FtDeviceInfo& info : pick.several) {
                facts.severalAttached.push_back(info.serialNumber);
            }
            facts.unlistedCount = pick.unlisted;
        }
    }
    if (log.IsOpen()) WriteLogLine(log, session, face, facts, duration, reporter);
    return facts;
}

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

}  // namespace qrt::cli
