// One device's run from start-up to its facts.
#include "app/device_run.h"

#include <algorithm>

#include "app/loader_session.h"

namespace qrt {

namespace {

using State = LoaderSession::State;
using Clock = std::chrono::steady_clock;

// The run's face in front of its owner's: every call is passed on, and what the run keeps of it
// (the versions, the last status) is noted, with the progress told after each move.
class WatchedFace final : public LoaderFace {
public:
    WatchedFace(LoaderFace& face, DeviceRunEnd& end) : m_face(face), m_end(end) {}

    void SetMoved(std::function<void()> moved) { m_moved = std::move(moved); }

    void SetStatus(const std::string& text) override {
        m_face.SetStatus(text);
        m_end.status = text;
        Moved();
    }
    void ShowVersions(const DeviceVersions& versions) override {
        m_end.versions.push_back(versions);
        m_face.ShowVersions(versions);
    }
    void ShowButtons() override { m_face.ShowButtons(); }
    void BeginBlocks(int count) override { m_face.BeginBlocks(count); }
    void BlockWritten(int index) override {
        m_face.BlockWritten(index);
        Moved();
    }
    void EndBlocks() override { m_face.EndBlocks(); }
    void ShowMessage(const std::string& text) override { m_face.ShowMessage(text); }
    void WaitingForDevice(std::chrono::milliseconds pause) override {
        m_face.WaitingForDevice(pause);
    }
    void StepTaken(protocol::RequestKind step) override {
        m_face.StepTaken(step);
        Moved();
    }

private:
    void Moved() {
        if (m_moved) m_moved();
    }

    LoaderFace& m_face;
    DeviceRunEnd& m_end;
    std::function<void()> m_moved;
};

// What a session has done so far (its state, last step, blocks and versions).
void GatherProgress(const LoaderSession& session, RunFacts& facts) {
    facts.state = session.CurrentState();
    facts.lastStep = session.LastStep();
    facts.blocksDone = session.BlocksDone();
    facts.blockCount = session.BlockCount();
    facts.versions = session.LastVersions();
    facts.reportedVersion = VersionText(facts.versions.currentMajor, facts.versions.currentMinor);
}

// Once the link has stopped: how start-up ended, the back-end and its problems, the failed
// block, the image's size.
void GatherEnd(const LoaderSession& session, const DeviceLink& link, RunFacts& facts) {
    facts.greetingFailed =
        facts.state == State::NoLink && session.LastStep() == protocol::RequestKind::Greeting;
    facts.driverName = link.DriverName();
    facts.backEnd = link.BackEnd();
    facts.driverLibraryMissing = DriverLibraryMissing(link);
    if (facts.state == State::NoDevice) facts.accessProblem = link.AccessProblem();
    facts.driverProblem = link.DriverProblem();
    facts.failedBlock = session.FailedBlock();
    facts.imageSize = session.Client().ImageSize;
}

}  // namespace

DeviceRun::DeviceRun(DeviceLink& link, LoaderFace& face, EventPump& pump, const Release& release)
    : m_link(link), m_face(face), m_pump(pump), m_release(release) {}

DeviceRunEnd DeviceRun::Run(Command command, std::chrono::milliseconds wait) {
    return Execute(command, wait, nullptr);
}

DeviceRunEnd DeviceRun::NotOpened(Command command, std::chrono::milliseconds wait,
                                  const std::string& problem) {
    return Execute(command, wait, &problem);
}

DeviceRunEnd DeviceRun::Execute(Command command, std::chrono::milliseconds wait,
                                const std::string* openProblem) {
    DeviceRunEnd end;
    RunFacts& facts = end.facts;
    facts.command = command;
    facts.wait = wait;
    facts.carriedVersion = VersionText(m_release.versionMajor, m_release.versionMinor);
    facts.serialNumber = m_link.Options().serialNumber;

    WatchedFace face(m_face, end);
    LoaderSession session(face, SystemPacer(), m_pump, m_release);
    session.SetStopFlag(m_stop);
    const auto gather = [&] { GatherProgress(session, facts); };
    face.SetMoved([&] {
        gather();
        facts.restartWritten = false;
        if (m_progress) m_progress(facts);
    });
    const auto started = Clock::now();
    if (!openProblem) {
        facts.state = session.StartUp(m_link, wait);
        if (facts.state == State::ImageFailed) {
            facts.imageProblem = session.ImageProblem();
        } else if (facts.state == State::Ready) {
            if (command == Command::Info) {
                session.Cancel();
            } else {
                session.Upload();
            }
        }
    }
    gather();
    // The last restart must reach the device before the run ends, or the device stays in its
    // loader; whether it did is part of the outcome. A stop does not wait for it.
    if (!openProblem && !Stopped()) session.WaitForRestart();
    end.duration = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    facts.restartWritten = session.RestartWritten();
    facts.recordAcknowledged = session.RecordAcknowledged();
    if (m_progress) m_progress(facts);

    LinkFinish finish = m_link.Finish();
    end.warnings = std::move(finish.warnings);
    facts.outputProblem = finish.outputProblem;
    facts.interrupted = Stopped();
    GatherEnd(session, m_link, facts);
    if (openProblem) {
        // The options were opened once already (a listing); this is the driver failing.
        facts.state = State::NoDevice;
        facts.driverProblem = *openProblem;
    }
    if (facts.state == State::NoDevice && m_listing) {
        std::vector<FtDeviceInfo> attached;
        m_listing->List(&attached, ListingDetail::Names);
        facts.attachedSerials = QrtSerialNumbers(attached);
        facts.serialUnknown = std::find(facts.attachedSerials.begin(), facts.attachedSerials.end(),
                                        facts.serialNumber) == facts.attachedSerials.end();
    }
    if (facts.serialNumber.empty()) {
        // Which device the link's listing showed, or why it opened none.
        const PickVerdict pick = m_link.LastPick();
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
    end.sha256 = ImageSha256(session.Client().Image, facts.imageSize);
    return end;
}

bool ListBeforeRun(DeviceLink& listing, RunFacts& facts) {
    std::vector<FtDeviceInfo> attached;
    if (!listing.DriverMissing() && !listing.List(&attached, ListingDetail::Names)) {
        facts.cannotList = true;
        facts.driverName = listing.DriverName();
        return false;
    }
    for (const FtDeviceInfo& info : attached) {
        if (info.serialNumber == facts.serialNumber) facts.location = info.location;
    }
    return true;
}

bool LogLineDue(const RunFacts& facts) {
    const bool namedAndAttached = facts.state == State::NoDevice && !facts.cannotList &&
                                  !facts.serialNumber.empty() && !facts.serialUnknown &&
                                  !facts.interrupted;
    return facts.command == Command::Upload && (DeviceUsed(facts) || namedAndAttached);
}

UploadRecord RecordOf(const DeviceRunEnd& end) {
    const RunFacts& facts = end.facts;
    RunFacts own = facts;
    own.outputProblem = {};  // the line is the device's outcome, not the outputs'
    UploadRecord record;
    record.serial = facts.serialNumber;
    record.location = facts.location;
    if (!end.versions.empty()) record.before = end.versions.front();
    if (end.versions.size() > 1) record.after = end.versions.back();
    record.carried = facts.carriedVersion;
    record.sha256 = end.sha256;
    record.outcome = Judge(own);
    record.state = facts.state;
    record.failedBlock = facts.failedBlock;
    record.duration = end.duration;
    return record;
}

}  // namespace qrt
