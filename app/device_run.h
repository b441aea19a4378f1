// One device's run from start-up to its facts, the one sequence that info and upload of one
// device and each device of several go through: start-up over the device's link, the command's
// flow, the wait for the last restart unless stopped, the link's end, and what it all left for
// the judgement (outcome.h), the log and the faces.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/device_link.h"
#include "app/loader_face.h"
#include "app/outcome.h"
#include "app/upload_log.h"
#include "loader/loader_client.h"
#include "loader/release.h"

namespace qrt {

// What one device's run left.
struct DeviceRunEnd {
    RunFacts facts;
    // Every set of versions the device reported, in order (at start-up, after the record), and
    // the last status text the flow set.
    std::vector<DeviceVersions> versions;
    std::string status;
    // From start-up to the end of the flow (the last restart's wait included).
    std::chrono::milliseconds duration{0};
    // The carried image's SHA-256, once it was loaded; empty before.
    std::string sha256;
    // What the link's end has to say (a link thread that did not end, a trace not complete).
    std::vector<Text> warnings;
};

class DeviceRun {
public:
    // `link` shows the device (opened, or refused: start-up then refuses it with nothing sent);
    // `face` shows the flows; `pump` runs the reply waits on the calling thread. All must outlive
    // the run.
    DeviceRun(DeviceLink& link, LoaderFace& face, EventPump& pump, const Release& release);

    // Once raised, every wait of the flow ends at once and the flow stops where it is; the
    // last restart is then not waited for.
    void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }
    // Called on the run's thread each time the flow moves on (a step, a block, a status), with
    // the facts so far and the restart counted as not sent, and once more when the restart has
    // been waited for: for last words that an interrupt may have to write without the run.
    void SetProgress(std::function<void(const RunFacts&)> progress) {
        m_progress = std::move(progress);
    }
    // With --serial: a link of its own that lists the attached devices, asked when no device
    // opened whether the one named was attached at all.
    void SetListing(DeviceLink* listing) { m_listing = listing; }

    // The run of `command` (info: the cancel flow; upload: the upload), giving the device `wait`
    // to be opened. Once per DeviceRun.
    DeviceRunEnd Run(Command command, std::chrono::milliseconds wait);
    // The run of a device whose link could not be opened (Open() said `problem`): no start-up,
    // nothing sent; the facts say no device was opened and why.
    DeviceRunEnd NotOpened(Command command, std::chrono::milliseconds wait,
                           const std::string& problem);

private:
    DeviceRunEnd Execute(Command command, std::chrono::milliseconds wait,
                         const std::string* openProblem);
    bool Stopped() const { return m_stop && m_stop->load(std::memory_order_acquire); }

    DeviceLink& m_link;
    LoaderFace& m_face;
    EventPump& m_pump;
    const Release& m_release;
    const std::atomic<bool>* m_stop = nullptr;
    std::function<void(const RunFacts&)> m_progress;
    DeviceLink* m_listing = nullptr;
};

// With --serial, before the run: lists the attached devices through `listing` (opened) into
// `facts` (the named device's location). False when the back-end cannot list them: the run ends
// there, `facts` saying so (exit code 14). A vendor library that did not load lists nothing and
// decides nothing here; the run's own link then says what is missing.
bool ListBeforeRun(DeviceLink& listing, RunFacts& facts);

// Whether a run's end gets a line in the log: an upload that used a device, or the one --serial
// named when it was attached but did not open.
bool LogLineDue(const RunFacts& facts);
// The log line's record of a run's end: its device's own outcome, whatever the outputs did.
UploadRecord RecordOf(const DeviceRunEnd& end);

}  // namespace qrt
