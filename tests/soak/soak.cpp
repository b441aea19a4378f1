// Soak: the loader's flows run again and again over the real USBThread against the simulated
// device, each with a fault drawn at random from the device's fault plan. Every run gets a fresh
// device, link thread and session, is bounded by a watchdog, and must end in the state the
// window's rules give for its fault, with the device having received exactly the requests those
// rules make: a flow succeeds only when no fault touched a step whose outcome the window looks
// at (a spoiled reply to the version record is not looked at; the query after it decides).
//
//   loader_soak [--seconds N] [--seed S] [--workers W] [--pause MS] [--run-limit S]
//   loader_soak --station UNITS [--ports P] [--seed S] [--pause MS] [--run-limit S]
//
// --seconds: how long to start new runs (default 180); --seed: the first worker's random seed
// (default: drawn, and printed so a run can be repeated); --workers: runs side by side (default
// 8); --pause: the start-up pause before the link is looked at (default 200 ms; the link finds
// the simulated device within ~10 ms); --run-limit: the watchdog's bound on one run (default
// 30 s). Images are small (1 to 8 blocks) so that thousands of runs fit in minutes; the link's
// own pauses and the 1,000 ms reply time-out stay real.
//
// Prints the counts at the end: runs, runs by flow, faults by kind, outcomes by kind. The exit
// status is 0 only when every run ended as expected.
//
// --station runs the command line's station session instead, over P simulated devices (default
// 48) whose units are pulled and replaced UNITS times in all, and judges its results and its
// resident memory (station_soak.h).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/headless_face.h"
#include "app/loader_session.h"
#include "loader/protocol.h"
#include "sim/sim_device.h"
#include "station_soak.h"
#include "tests/support/image_blobs.h"

namespace {

using namespace std::chrono_literals;
using qrt::LoaderSession;
using State = LoaderSession::State;
using Clock = std::chrono::steady_clock;
using qrt::sim::RequestKind;

// --- what a run does --------------------------------------------------------------------------

// The flows a user can take after start-up: the upload button; the cancel button (which, once
// the device has answered, closes the window, and closing restores once more); the close box.
enum class Flow { Upload, Cancel, Close };
const char* FlowName(Flow flow) {
    switch (flow) {
        case Flow::Upload:
            return "upload";
        case Flow::Cancel:
            return "cancel";
        case Flow::Close:
            return "close";
    }
    return "?";
}

// The one fault of a run that can change its outcome, as the window's rules see it.
struct Fault {
    enum class Kind {
        None,
        Absent,      // no device at all
        AppearLate,  // the device comes onto the bus after the start-up pause
        Silence,     // the device opens but never answers
        Reply,       // one reply spoiled (noreply, badsum, badack, overlong) for a target
        BadCheck,    // every check reply carries a wrong value
        Unplug,      // the device drops off the bus as block K arrives
    };
    Kind kind = Kind::None;
    std::string reply;   // for Reply: noreply, badsum, badack or overlong
    std::string target;  // for Reply: block, vers, check or record
    std::uint32_t number = 0;
};

struct Case {
    Flow flow = Flow::Upload;
    int blocks = 1;
    Fault fault;
    std::vector<std::string> items;  // the fault plan, item by item
    std::vector<std::string> kinds;  // each item's kind, for the counts
    std::string Plan() const {
        std::string text;
        for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
        return text;
    }
    std::string Describe() const {
        return std::string(FlowName(flow)) + " of " + std::to_string(blocks) +
               " block(s), plan \"" + Plan() + "\"";
    }
};

// What the window's rules say a case ends in.
struct Expected {
    State state = State::Ready;
    int failedBlock = -1;
    std::vector<RequestKind> requests;  // what the device receives, in order
    std::vector<std::string> messages;  // the message boxes, in order
    int restarts = 0;
};

// `openAtCheck`: the link had the device open when start-up looked at it, once, after its
// pause. That is a matter of time (the device may come late, a loaded machine may start the link
// late), so the caller works it out from when the device was really opened.
Expected ExpectFor(const Case& c, bool openAtCheck) {
    using R = RequestKind;
    Expected e;
    const Fault& f = c.fault;
    const bool replyFault = f.kind == Fault::Kind::Reply;
    const auto spoils = [&](const char* target, std::uint32_t number) {
        return replyFault && f.target == target && f.number == number;
    };

    if (!openAtCheck) {
        e.state = State::NoDevice;  // nothing is sent, also once the device is there
        return e;
    }
    e.requests = {R::Greeting, R::ReadVers};
    if (f.kind == Fault::Kind::Silence || spoils("vers", 1)) {
        e.state = State::NoLink;
        return e;
    }

    switch (c.flow) {
        case Flow::Upload: {
            for (int i = 0; i < c.blocks; ++i) {
                e.requests.push_back(R::WriteMem);
                const bool unplugged = f.kind == Fault::Kind::Unplug && f.number == unsigned(i);
                if (spoils("block", unsigned(i)) || unplugged) {
                    // A block not acknowledged: "Time out" when no good reply came in time, then
                    // "Error Write"; the flow stops and nothing more is sent.
                    e.state = State::WriteFailed;
                    e.failedBlock = i;
                    if (f.reply != "badack") e.messages.push_back(qrt::LoaderClient::kTimeOutText);
                    e.messages.push_back(LoaderSession::kTextErrorWrite);
                    return e;
                }
            }
            e.requests.push_back(R::ReadCheck);
            if (f.kind == Fault::Kind::BadCheck || spoils("check", 1)) {
                e.state = State::CheckFailed;
                return e;
            }
            // The record's own reply is not looked at: the query after it decides.
            e.requests.insert(e.requests.end(), {R::WriteVers, R::ReadVers});
            if (spoils("vers", 2)) {
                e.state = State::FinishedWithoutRestart;
                return e;
            }
            e.requests.push_back(R::Reset);
            e.state = State::Finished;
            e.restarts = 1;
            return e;
        }
        case Flow::Cancel:
        case Flow::Close: {
            // Cancel: query, record, restart, then the window closes and restores once more.
            // Close: the restore alone. A failed query ends the flow with the window as it was.
            const int restores = c.flow == Flow::Cancel ? 2 : 1;
            for (int r = 0; r < restores; ++r) {
                e.requests.push_back(R::ReadVers);
                if (spoils("vers", std::uint32_t(2 + r))) {
                    if (r == 0) e.state = State::Ready;
                    return e;
                }
                e.requests.insert(e.requests.end(), {R::WriteVers, R::Reset});
                e.state = State::Restored;
                ++e.restarts;
            }
            return e;
        }
    }
    return e;
}

// --- drawing cases ----------------------------------------------------------------------------

// How long after the start-up pause a late device comes onto the bus.
constexpr std::chrono::milliseconds kLateBy{300};
// The version the runs' release carries.
constexpr std::pair<std::uint8_t, std::uint8_t> kCarriedVersion{2, 10};

class Draw {
public:
    explicit Draw(std::uint64_t seed) : m_random(seed) {}
    int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool Chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Int(0, 255)); }

    Case Next(std::chrono::milliseconds pause) {
        Case c;
        c.flow = static_cast<Flow>(Int(0, 9) < 6 ? 0 : Int(1, 2));  // uploads most often
        c.blocks = Int(1, 8);
        Fault& f = c.fault;
        static const char* const kReplies[] = {"noreply", "badsum", "badack", "overlong"};
        // Weights: healthy and benign plans are fast; most faults end a command by its
        // 1,000 ms time-out.
        const int pick = Int(0, 99);
        if (pick < 22) {
            // healthy: no fault
        } else if (pick < 26) {
            f.kind = Fault::Kind::Absent;
            Add(c, "absent", "absent");
        } else if (pick < 30) {
            // Clearly before or clearly after the pause, so the outcome does not hang on timing.
            if (Chance(0.5)) {
                Add(c, "appear-after:" + std::to_string(pause.count() / 5),
                    "appear-after (within the pause)");
            } else {
                f.kind = Fault::Kind::AppearLate;
                Add(c, "appear-after:" + std::to_string(pause.count() + kLateBy.count()),
                    "appear-after (after the pause)");
            }
        } else if (pick < 34) {
            f.kind = Fault::Kind::Silence;
            Add(c, "silence", "silence");
        } else if (pick < 40) {
            f.kind = Fault::Kind::BadCheck;
            Add(c, "badcheck", "badcheck");
        } else if (pick < 48) {
            f.kind = Fault::Kind::Unplug;
            // Sometimes past the last block: then it never happens.
            f.number = static_cast<std::uint32_t>(Int(0, c.blocks));
            Add(c, "unplug-block:" + std::to_string(f.number) + "/" + std::to_string(Int(0, 300)),
                "unplug-block");
        } else {
            f.kind = Fault::Kind::Reply;
            f.reply = kReplies[Int(0, 3)];
            const int target = Int(0, 9);
            if (target < 4) {
                f.target = "block";
                f.number = static_cast<std::uint32_t>(Int(0, c.blocks));
            } else if (target < 7) {
                f.target = "vers";
                f.number = static_cast<std::uint32_t>(Int(1, 3));
            } else if (target < 8) {
                f.target = "check";
                f.number = 1;
            } else {
                f.target = "record";
                f.number = static_cast<std::uint32_t>(Int(1, 2));
            }
            Add(c, f.reply + "-" + f.target + ":" + std::to_string(f.number),
                f.reply + "-" + f.target);
        }
        // Now and then a device that is slow, chatty or answers in pieces as well: none of these
        // changes an outcome.
        if (Chance(0.3)) {
            switch (Int(0, 3)) {
                case 0:
                    Add(c, "latency:" + std::to_string(Int(1, 20)), "latency");
                    break;
                case 1:
                    Add(c, "pieces:" + std::to_string(Int(2, 6)) + "/1", "pieces");
                    break;
                case 2:
                    Add(c, "junk", "junk");
                    break;
                default:
                    Add(c, "other-device", "other-device");
                    break;
            }
        }
        return c;
    }

private:
    static void Add(Case& c, std::string item, std::string kind) {
        c.items.push_back(std::move(item));
        c.kinds.push_back(std::move(kind));
    }

    std::mt19937_64 m_random;
};

// --- running a case ---------------------------------------------------------------------------

// The simulated device as the link sees it, with the time of its first successful open noted.
class OpenTimes final : public qrt::FtDriver {
public:
    explicit OpenTimes(qrt::FtDriver& device) : m_device(device) {}
    // When the link first opened the device; nothing while it has not.
    std::optional<Clock::time_point> FirstOpen() const {
        const std::int64_t ns = m_firstOpen.load(std::memory_order_acquire);
        if (ns == 0) return std::nullopt;
        return Clock::time_point(Clock::duration(ns));
    }

    qrt::FtStatus ListDevices(std::uint32_t* count) override { return m_device.ListDevices(count); }
    qrt::FtStatus OpenEx(const char* description) override {
        const qrt::FtStatus status = m_device.OpenEx(description);
        std::int64_t none = 0;
        if (status == qrt::kFtOk) {
            m_firstOpen.compare_exchange_strong(none, Clock::now().time_since_epoch().count(),
                                                std::memory_order_release);
        }
        return status;
    }
    qrt::FtStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override {
        return m_device.SetTimeouts(readMs, writeMs);
    }
    qrt::FtStatus ResetDevice() override { return m_device.ResetDevice(); }
    qrt::FtStatus SetLatencyTimer(std::uint8_t ms) override { return m_device.SetLatencyTimer(ms); }
    qrt::FtStatus GetQueueStatus(std::uint32_t* rxBytes) override {
        return m_device.GetQueueStatus(rxBytes);
    }
    qrt::FtStatus Read(std::uint8_t* buffer, std::uint32_t toRead,
                       std::uint32_t* returned) override {
        return m_device.Read(buffer, toRead, returned);
    }
    qrt::FtStatus Write(const std::uint8_t* buffer, std::uint32_t toWrite,
                        std::uint32_t* written) override {
        return m_device.Write(buffer, toWrite, written);
    }
    qrt::FtStatus Close() override { return m_device.Close(); }

private:
    qrt::FtDriver& m_device;
    std::atomic<std::int64_t> m_firstOpen{0};
};

// A random image of whole blocks.
std::vector<std::uint8_t> DrawnImage(Draw& draw, int blocks) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(blocks) * qrt::protocol::kBlockSize);
    for (std::uint8_t& b : bytes) b = draw.Byte();
    return bytes;
}

std::string KindsText(const std::vector<RequestKind>& kinds) {
    std::string text;
    for (const RequestKind k : kinds) {
        text += (text.empty() ? "" : " ");
        text += qrt::protocol::RequestKindName(k);
    }
    return text.empty() ? "(none)" : text;
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string text;
    for (const std::string& t : texts) text += (text.empty() ? "" : ", ") + ("\"" + t + "\"");
    return "[" + text + "]";
}

struct Outcome {
    State expected = State::Starting;  // by the window's rules, for the counts
    bool openAtCheck = false;          // the device was open when start-up looked
    std::string mismatch;              // what differs from the rules; empty when nothing does
};

// Runs one case and judges it.
Outcome RunCase(const Case& c, Draw& draw, std::chrono::milliseconds pause) {
    Outcome outcome;
    std::string error;
    const auto plan = qrt::sim::FaultPlan::Parse(c.Plan(), &error);
    if (!plan) {
        outcome.mismatch = "the plan does not parse: " + error;
        return outcome;
    }
    const qrt::test::ImageBlobs image(DrawnImage(draw, c.blocks));

    qrt::sim::SimDevice device(*plan);
    // The release the runs carry: the drawn image at version 2.10, with the greeting and marker
    // the device's loader expects.
    const qrt::Release release{.resources = image.Resources(),
                               .versionMajor = kCarriedVersion.first,
                               .versionMinor = kCarriedVersion.second,
                               .loader = device.Loader()};
    OpenTimes driver(device);
    qrt::USBThread link(driver);
    qrt::PlainPump pump;
    State state = State::Starting;
    int failedBlock = -1;
    std::vector<std::string> messages;
    Clock::time_point pauseEnd;  // start-up looked at the link no earlier than this
    Clock::time_point lookedBy;  // and no later than this
    {
        qrt::HeadlessFace face;
        qrt::LoaderSession session(face, qrt::SystemPacer(), pump, release);
        // The window's start-up: the pause begins once the link is started and the image loaded,
        // so it ends no earlier than this.
        pauseEnd = Clock::now() + pause;
        state = session.StartUp(link, pause);
        lookedBy = Clock::now();
        if (state == State::Ready) {
            switch (c.flow) {
                case Flow::Upload:
                    session.Upload();
                    break;
                case Flow::Cancel:
                    if (session.Cancel()) session.Restore();
                    break;
                case Flow::Close:
                    session.Restore();
                    break;
            }
            state = session.CurrentState();
        }
        // Both programs let the last restart go out before they end.
        session.WaitForRestart();
        failedBlock = session.FailedBlock();
        messages = face.messages;
        if (state == State::NoDevice && c.fault.kind == Fault::Kind::AppearLate) {
            // The window does not look at the link again: once the device has come and the link
            // has opened it, still nothing may be sent.
            const Clock::time_point bound = Clock::now() + kLateBy + 5s;
            while (!driver.FirstOpen() && Clock::now() < bound) std::this_thread::sleep_for(10ms);
            std::this_thread::sleep_for(50ms);
        }
        link.Terminate();
        link.WaitFor();
    }

    // Whether the device was open when start-up looked at it: certainly when it was opened before
    // the pause ended, certainly not when it was opened after start-up returned (or never); in
    // between, either outcome keeps the rules.
    const std::optional<Clock::time_point> opened = driver.FirstOpen();
    if (opened && *opened <= pauseEnd) {
        outcome.openAtCheck = true;
    } else if (opened && *opened <= lookedBy) {
        outcome.openAtCheck = state != State::NoDevice;
    }
    const Expected want = ExpectFor(c, outcome.openAtCheck);
    outcome.expected = want.state;

    std::string problems;
    const auto problem = [&](const std::string& text) {
        problems += (problems.empty() ? "" : "; ") + text;
    };
    if (state != want.state) {
        problem(std::string("ended in ") + qrt::StateName(state) + ", expected " +
                qrt::StateName(want.state));
    }
    if (failedBlock != want.failedBlock) {
        problem("failed block " + std::to_string(failedBlock) + ", expected " +
                std::to_string(want.failedBlock));
    }
    std::vector<RequestKind> got;
    for (const auto& request : device.Requests()) got.push_back(request.kind);
    if (got != want.requests) {
        problem("the device received " + KindsText(got) + ", expected " + KindsText(want.requests));
    }
    if (messages != want.messages) {
        problem("message boxes " + Joined(messages) + ", expected " + Joined(want.messages));
    }
    if (device.Restarts() != want.restarts) {
        problem(std::to_string(device.Restarts()) + " restart(s), expected " +
                std::to_string(want.restarts));
    }
    // The version record as the expected requests leave it: blocks that reach the device are
    // stored even when their reply is spoiled (not one dropped with the device off the bus), and
    // a block over 0x00FD..0x00FE overwrites the record; a record write sets it.
    std::pair<std::uint8_t, std::uint8_t> wantVersion = qrt::sim::SimDevice::kDefaultCurrentVersion;
    int block = 0;
    for (const RequestKind kind : want.requests) {
        if (kind == RequestKind::WriteMem) {
            const bool dropped =
                c.fault.kind == Fault::Kind::Unplug && c.fault.number == unsigned(block);
            const std::size_t base = static_cast<std::size_t>(block) * qrt::protocol::kBlockSize;
            for (std::size_t a = qrt::protocol::kRecordAddress;
                 a < qrt::protocol::kRecordAddress + 2u; ++a) {
                if (dropped || a < base || a >= base + qrt::protocol::kBlockSize) continue;
                (a == qrt::protocol::kRecordAddress ? wantVersion.first : wantVersion.second) =
                    image.Image()[a];
            }
            ++block;
        } else if (kind == RequestKind::WriteVers && c.flow == Flow::Upload) {
            wantVersion = kCarriedVersion;
        }
        // Cancel and close write back the version the device has just reported: no change.
    }
    const auto version = device.CurrentVersion();
    if (version != wantVersion) {
        problem("the device's record says " + qrt::VersionText(version.first, version.second) +
                ", expected " + qrt::VersionText(wantVersion.first, wantVersion.second));
    }
    if (c.fault.kind == Fault::Kind::AppearLate && state == State::NoDevice && !opened) {
        problem("the late device was never opened by the link");
    }
    if (state == State::Finished) {
        // The image is in the device, apart from the version record written over it.
        const std::vector<std::uint8_t> memory = device.Memory();
        for (std::size_t a = 0; a < image.Image().size(); ++a) {
            const bool record =
                a >= qrt::protocol::kRecordAddress && a < qrt::protocol::kRecordAddress + 3u;
            if (!record && memory[a] != image.Image()[a]) {
                problem("device memory differs from the image at " + std::to_string(a));
                break;
            }
        }
    }
    outcome.mismatch = problems;
    return outcome;
}

// --- counting and the watchdog ----------------------------------------------------------------

struct Counts {
    std::mutex mutex;
    long runs = 0;
    std::map<std::string, long> flows, faults, outcomes;
    std::vector<std::string> mismatches;
};

// Each worker's run in progress, for the watchdog.
struct Slot {
    std::atomic<std::int64_t> startedNs{0};  // 0: between runs
    std::mutex mutex;
    std::string what;
};

std::string OutcomeKey(const Case& c, State state) {
    std::string key = std::string(FlowName(c.flow)) + ": " + qrt::StateName(state);
    if (state == State::Ready) key += " (query failed, window stays)";
    return key;
}

struct Options {
    double seconds = 180;
    std::uint64_t seed = 0;
    bool seedGiven = false;
    int workers = 8;
    std::chrono::milliseconds pause{200};
    double runLimitS = 30;
    long stationUnits = 0;  // 0: the flows' soak
    int ports = 48;
};

void Worker(int index, const Options& options, Clock::time_point end, Slot& slot, Counts& counts) {
    Draw draw(options.seed + static_cast<std::uint64_t>(index));
    while (Clock::now() < end) {
        const Case c = draw.Next(options.pause);
        {
            std::lock_guard lock(slot.mutex);
            slot.what = c.Describe();
        }
        slot.startedNs.store(Clock::now().time_since_epoch().count());
        const Outcome outcome = RunCase(c, draw, options.pause);
        slot.startedNs.store(0);

        const bool present =
            c.fault.kind != Fault::Kind::Absent && c.fault.kind != Fault::Kind::AppearLate;
        std::lock_guard lock(counts.mutex);
        ++counts.runs;
        ++counts.flows[FlowName(c.flow)];
        if (c.kinds.empty()) ++counts.faults["(none)"];
        for (const std::string& kind : c.kinds) ++counts.faults[kind];
        // Start-up looks at the link once, after its pause: a machine slow enough to start the
        // link late, or to wake start-up late, turns the outcome, as the rules say it must.
        if (present && !outcome.openAtCheck) {
            ++counts.faults["(device not yet open when looked at)"];
        }
        if (!present && outcome.openAtCheck) {
            ++counts.faults["(late device already open when looked at)"];
        }
        ++counts.outcomes[outcome.mismatch.empty() ? OutcomeKey(c, outcome.expected) : "MISMATCH"];
        if (!outcome.mismatch.empty()) {
            counts.mismatches.push_back("worker " + std::to_string(index) + ": " + c.Describe() +
                                        ": " + outcome.mismatch);
            std::fprintf(stderr, "soak: MISMATCH %s\n", counts.mismatches.back().c_str());
        }
    }
}

int Usage() {
    std::fprintf(stderr,
                 "usage: loader_soak [--seconds N] [--seed S] [--workers W] [--pause MS] "
                 "[--run-limit S]\n"
                 "       loader_soak --station UNITS [--ports P] [--seed S] [--pause MS] "
                 "[--run-limit S]\n");
    return 2;
}

void PrintCounts(const char* title, const std::map<std::string, long>& counts) {
    std::printf("%s:\n", title);
    for (const auto& [key, n] : counts) std::printf("  %-48s %6ld\n", key.c_str(), n);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        if (arg == "--seconds") {
            options.seconds = std::atof(value);
        } else if (arg == "--seed") {
            options.seed = std::strtoull(value, nullptr, 10);
            options.seedGiven = true;
        } else if (arg == "--workers") {
            options.workers = std::atoi(value);
        } else if (arg == "--pause") {
            options.pause = std::chrono::milliseconds(std::atoi(value));
        } else if (arg == "--run-limit") {
            options.runLimitS = std::atof(value);
        } else if (arg == "--station") {
            options.stationUnits = std::atol(value);
        } else if (arg == "--ports") {
            options.ports = std::atoi(value);
        } else {
            return Usage();
        }
    }
    if (options.seconds <= 0 || options.workers < 1 || options.workers > 64 ||
        options.pause.count() < 50 || options.runLimitS <= 0) {
        return Usage();
    }
    if (!options.seedGiven) options.seed = std::random_device{}();
    if (options.stationUnits != 0) {
        if (options.stationUnits < 0 || options.ports < 1 || options.ports > 99) return Usage();
        return qrt::soak::RunStationSoak({.cycles = options.stationUnits,
                                          .ports = options.ports,
                                          .pause = options.pause,
                                          .runLimitS = options.runLimitS,
                                          .seed = options.seed},
                                         argv[0]);
    }
    std::printf("soak: %.0f s, %d workers, seed %llu, start-up pause %lld ms, run limit %g s\n",
                options.seconds, options.workers, static_cast<unsigned long long>(options.seed),
                static_cast<long long>(options.pause.count()), options.runLimitS);
    std::fflush(stdout);

    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(options.seconds));
    Counts counts;
    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<std::thread> workers;
    for (int w = 0; w < options.workers; ++w) slots.push_back(std::make_unique<Slot>());
    for (int w = 0; w < options.workers; ++w) {
        workers.emplace_back(Worker, w, std::cref(options), end, std::ref(*slots[w]),
                             std::ref(counts));
    }

    // The watchdog: a run that takes longer than the limit is a hang, reported with what it was
    // doing, and the whole soak ends at once.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        const auto limit = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(options.runLimitS));
        while (!done.load()) {
            std::this_thread::sleep_for(100ms);
            for (std::size_t w = 0; w < slots.size(); ++w) {
                const std::int64_t started = slots[w]->startedNs.load();
                if (started == 0) continue;
                if (Clock::now().time_since_epoch() - Clock::duration(started) < limit) continue;
                std::lock_guard lock(slots[w]->mutex);
                std::fprintf(stderr,
                             "soak: HANG: worker %zu has run %s for over %g s (seed %llu)\n", w,
                             slots[w]->what.c_str(), options.runLimitS,
                             static_cast<unsigned long long>(options.seed));
                std::fflush(stderr);
                std::abort();
            }
        }
    });
    for (std::thread& t : workers) t.join();
    done.store(true);
    watchdog.join();

    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("runs: %ld in %.1f s\n", counts.runs, elapsed);
    PrintCounts("runs by flow", counts.flows);
    PrintCounts("faults by kind (items of the drawn plans)", counts.faults);
    PrintCounts("outcomes by kind", counts.outcomes);
    if (!counts.mismatches.empty()) {
        std::printf("%zu run(s) did not end as the window's rules say:\n",
                    counts.mismatches.size());
        for (const std::string& m : counts.mismatches) std::printf("  %s\n", m.c_str());
        return 1;
    }
    if (counts.runs == 0) {
        std::printf("no run was made\n");
        return 1;
    }
    std::printf("every run ended as the window's rules say\n");
    return 0;
}
