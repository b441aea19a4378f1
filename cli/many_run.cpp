// The several-device commands of qrt-loader-cli: list, upload --all and station.
#include "cli/many_run.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "app/device_link.h"
#include "app/loader_session.h"
#include "app/translations.h"
#include "base/device_text.h"
#include "cli/cli_run.h"
#include "cli/reporter.h"
#include "cli/upload_log.h"
#include "loader/loader_client.h"

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace qrt::cli {

namespace {

using State = LoaderSession::State;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kStopBound{2000};
// How often a terminal's bars are redrawn while nothing else happens, and how often the main
// thread looks for attached devices while upload --all waits for the first.
constexpr std::chrono::milliseconds kRedraw{200};
constexpr std::chrono::milliseconds kListPoll{100};

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string Version(std::uint8_t major, std::uint8_t minor) { return VersionText(major, minor); }

// The human lines go through the loaded translation; the JSON lines keep every text as written.
std::string Tr(const char* text) {
    return QCoreApplication::translate("qrt::cli::Many", text).toStdString();
}
Text Sentence(const char* source, std::vector<Text> args) {
    return Text("qrt::cli::Many", source, std::move(args));
}
Text Value(std::string value) { return Text::Value(std::move(value)); }
Text Count(std::size_t value) { return Text::Value(std::to_string(value)); }
// A human line of a kind, as a single device's run writes it ("error: ...", "warning: ...").
std::string Prefixed(const char* pattern, const std::string& shown) {
    return QCoreApplication::translate("qrt::cli::Reporter", pattern)
        .arg(QString::fromStdString(shown))
        .toStdString();
}
std::string ErrorLine(const Text& sentence) {
    return Prefixed(QT_TRANSLATE_NOOP("qrt::cli::Reporter", "error: %1"), Shown(sentence));
}
std::string WarningLine(const Text& sentence) {
    return Prefixed(QT_TRANSLATE_NOOP("qrt::cli::Reporter", "warning: %1"), Shown(sentence));
}

// What a device's worker tells the main thread, for the unit of this number.
struct Event {
    enum class Kind { Versions, Blocks, Block, Status, Message, Done };
    std::size_t unit = 0;
    Kind kind = Kind::Status;
    DeviceVersions versions{};
    int number = 0;
    std::string text;
};

// Workers post, the main thread takes; the main thread sleeps until an event or its deadline.
class EventQueue {
public:
    void Post(Event event) {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(std::move(event));
        }
        m_cv.notify_one();
    }
    // Every event that has come, waiting until `deadline` for the first.
    std::deque<Event> Take(Clock::time_point deadline) {
        std::unique_lock lock(m_mutex);
        m_cv.wait_until(lock, deadline, [this] { return !m_events.empty() || m_woken; });
        m_woken = false;
        std::deque<Event> taken;
        taken.swap(m_events);
        return taken;
    }
    // Ends the main thread's wait without an event (an interrupt).
    void Wake() {
        {
            std::lock_guard lock(m_mutex);
            m_woken = true;
        }
        m_cv.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Event> m_events;
    bool m_woken = false;
};

// The pumps of the running workers, so that an interrupt wakes every waiting flow at once.
class Pumps {
public:
    void Add(EventPump* pump) {
        std::lock_guard lock(m_mutex);
        m_pumps.insert(pump);
    }
    void Remove(EventPump* pump) {
        std::lock_guard lock(m_mutex);
        m_pumps.erase(pump);
    }
    void WakeAll() {
        std::lock_guard lock(m_mutex);
        for (EventPump* pump : m_pumps) pump->Wake();
    }

private:
    std::mutex m_mutex;
    std::set<EventPump*> m_pumps;
};

// A worker's face: everything the flows show becomes an event for the main thread.
class QueueFace final : public LoaderFace {
public:
    QueueFace(EventQueue& queue, std::size_t unit) : m_queue(queue), m_unit(unit) {}
    void SetStatus(const std::string& text) override { Post(Event::Kind::Status, 0, text); }
    void ShowVersions(const DeviceVersions& versions) override {
        Event event;
        event.unit = m_unit;
        event.kind = Event::Kind::Versions;
        event.versions = versions;
        m_queue.Post(std::move(event));
    }
    void ShowButtons() override {}
    void BeginBlocks(int count) override { Post(Event::Kind::Blocks, count, {}); }
    void BlockWritten(int index) override { Post(Event::Kind::Block, index, {}); }
    void EndBlocks() override {}
    void ShowMessage(const std::string& text) override { Post(Event::Kind::Message, 0, text); }

private:
    void Post(Event::Kind kind, int number, std::string text) {
        Event event;
        event.unit = m_unit;
        event.kind = kind;
        event.number = number;
        event.text = std::move(text);
        m_queue.Post(std::move(event));
    }
    EventQueue& m_queue;
    const std::size_t m_unit;
};

// What a worker leaves for the main thread, written before it posts Done.
struct WorkResult {
    RunFacts facts;
    Outcome outcome;
    std::string sha256;  // of the carried image, once it was loaded
    std::chrono::milliseconds duration{0};
};

// One device's upload, on its worker thread: the same start-up, flow, last restart and stop as
// a single-device run, over a link that opens this device alone.
void Work(const RunRequest& request, LinkOptions options, const Release& release,
          const std::atomic<bool>* stop, Pumps& pumps, EventQueue& queue, std::size_t unit,
          WorkResult& out) {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "qrt-device");
#endif
    const auto started = Clock::now();
    RunFacts& facts = out.facts;
    facts.command = Command::Upload;
    facts.wait = request.wait;
    facts.carriedVersion = VersionText(release.versionMajor, release.versionMinor);
    facts.serialNumber = options.serialNumber;

    DeviceLink device(options, release);
    std::string problem;
    PlainPump pump;
    QueueFace face(queue, unit);
    LoaderSession session(face, SystemPacer(), pump, release);
    session.SetStopFlag(stop);
    pumps.Add(&pump);
    const bool opened = device.Open(&problem);
    if (opened) {
        session.StartUp(device, request.wait);
        if (session.CurrentState() == State::Ready) session.Upload();
        if (!stop->load(std::memory_order_acquire)) session.WaitForRestart();
    }
    GatherProgress(session, facts);
    facts.restartWritten = session.RestartWritten();
    facts.recordAcknowledged = session.RecordAcknowledged();
    device.Stop(kStopBound);
    pumps.Remove(&pump);
    facts.interrupted = stop->load(std::memory_order_acquire);
    GatherEnd(session, device, facts);
    if (!opened) {
        // The options were opened once already by the listing; this is the driver failing.
        facts.state = State::NoDevice;
        facts.driverProblem = problem;
    }
    if (facts.state == State::ImageFailed) facts.imageProblem = session.ImageProblem();
    out.sha256 = ImageSha256(session.Client().Image, facts.imageSize);
    out.outcome = Judge(facts);
    out.duration = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    Event done;
    done.unit = unit;
    done.kind = Event::Kind::Done;
    queue.Post(std::move(done));
}

// One device's upload as the main thread follows it.
struct Unit {
    std::size_t number = 0;  // in the order the uploads started, from 0
    std::string serial;
    // The serial number as it is shown and written everywhere: the device sent it, so it may
    // hold any byte (see base/device_text.h).
    std::string shown;
    std::string location;
    DeviceVersions before{};
    DeviceVersions after{};
    int versionsSeen = 0;
    int blockCount = 0;
    int blocksDone = 0;
    int lastTenth = 0;
    std::string status;
    Clock::time_point started{};
    bool done = false;
    WorkResult result;
    std::thread worker;
};

// The main thread's writing: JSON lines or human text, one bar per running device on a
// terminal, and the first failure to write standard output.
class Writer {
public:
    Writer(const ManyOutput& output, bool json, std::string carried)
        : m_out(output.out),
          m_err(output.err),
          m_bars(output.errIsTerminal && !json && !output.quiet),
          m_json(json),
          m_progress(!json && !output.quiet),
          m_carried(std::move(carried)) {}

    bool Json() const { return m_json; }
    // Progress as lines on standard error: not with --json or -q (results and trouble still
    // come).
    bool Progress() const { return m_progress; }
    int OutError() const { return m_outError; }

    void JsonLine(const QJsonObject& object) {
        const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n";
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), m_out);
        FlushOut();
    }
    void OutText(const std::string& text) {
        ClearBars();
        std::fputs(text.c_str(), m_out);
        FlushOut();
        DrawBars();
    }
    // A line on standard error, above the bars.
    void ErrLine(const std::string& text) {
        ClearBars();
        std::fprintf(m_err, "%s\n", text.c_str());
        std::fflush(m_err);
        DrawBars();
    }
    // The bars of the devices now writing blocks (terminal only).
    void SetBars(std::vector<std::string> lines) {
        if (!m_bars) return;
        ClearBars();
        m_lines = std::move(lines);
        DrawBars();
    }
    bool Bars() const { return m_bars; }

private:
    void FlushOut() {
        if ((std::fflush(m_out) != 0 || std::ferror(m_out)) && m_outError == 0) {
            m_outError = errno != 0 ? errno : EIO;
            std::clearerr(m_out);
        }
    }
    void ClearBars() {
        if (m_drawn == 0) return;
        // Up to the first bar and clear from there to the end of the screen.
        std::fprintf(m_err, "\033[%zuA\r\033[J", m_drawn);
        m_drawn = 0;
    }
    void DrawBars() {
        if (!m_bars) return;
        for (const std::string& line : m_lines) std::fprintf(m_err, "%s\n", line.c_str());
        m_drawn = m_lines.size();
        std::fflush(m_err);
    }

    std::FILE* m_out;
    std::FILE* m_err;
    const bool m_bars;
    const bool m_json;
    const bool m_progress;
    const std::string m_carried;
    int m_outError = 0;
    std::vector<std::string> m_lines;
    std::size_t m_drawn = 0;
};

std::string Tag(const Unit& unit) { return "[" + unit.shown + "] "; }

// A device's log line, from what the main thread saw of it and what its worker left.
UploadRecord RecordOf(const Unit& unit, const std::string& carried) {
    const WorkResult& r = unit.result;
    UploadRecord record;
    record.serial = unit.serial;
    record.location = unit.location;
    if (unit.versionsSeen > 0) record.before = unit.before;
    if (unit.versionsSeen > 1) record.after = unit.after;
    record.carried = carried;
    record.sha256 = r.sha256;
    record.outcome = r.outcome;
    record.state = r.facts.state;
    record.failedBlock = r.facts.failedBlock;
    record.duration = r.duration;
    return record;
}

// The devices of one run (upload --all) or of a station's session, and what the main thread
// does with their events. A unit stays until the caller forgets it: upload --all keeps every
// one for its table, a station forgets each once its line is out, so a session that runs all
// day holds only the uploads still running and its totals.
class Bench {
public:
    Bench(const RunRequest& request, const Release& release, const std::atomic<bool>& stop,
          Writer& writer, UploadLog& log)
        : m_request(request),
          m_release(release),
          m_stop(stop),
          m_writer(writer),
          m_log(log),
          m_carried(VersionText(release.versionMajor, release.versionMinor)) {}

    ~Bench() {
        for (auto& [number, unit] : m_units) {
            if (unit->worker.joinable()) unit->worker.join();
        }
    }

    EventQueue& Queue() { return m_queue; }
    Pumps& WorkerPumps() { return m_pumps; }
    // The units not forgotten, in the order they started.
    const std::map<std::size_t, std::unique_ptr<Unit>>& Units() const { return m_units; }
    std::size_t Running() const { return m_running; }
    // The devices whose log lines could not be written, in the order they ended, and why the
    // first could not.
    const std::vector<std::string>& Unlogged() const { return m_unlogged; }
    const Text& LogProblem() const { return m_logProblem; }
    // Uploads ended so far, and how many of them failed, forgotten ones included.
    std::size_t Ended() const { return m_ended; }
    std::size_t Failed() const { return m_failed; }

    // Lets an ended unit go: its worker has been joined and its result counted.
    void Forget(const Unit& unit) {
        if (unit.done) m_units.erase(unit.number);
    }

    // Starts the upload to one device on a worker thread of its own.
    void Start(const FtDeviceInfo& info, const LinkOptions& link) {
        auto unit = std::make_unique<Unit>();
        unit->number = m_started++;
        unit->serial = info.serialNumber;
        unit->shown = DisplayText(info.serialNumber);
        unit->location = info.location;
        unit->started = Clock::now();
        LinkOptions options = link;
        options.serialNumber = info.serialNumber;
        const std::size_t index = unit->number;
        Unit& made = *unit;
        m_units.emplace(index, std::move(unit));
        ++m_running;
        if (m_writer.Progress() && !m_writer.Bars()) {
            m_writer.ErrLine(Tag(made) + Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "uploading")));
        }
        made.worker =
            std::thread(Work, std::cref(m_request), options, std::cref(m_release), &m_stop,
                        std::ref(m_pumps), std::ref(m_queue), index, std::ref(made.result));
    }

    // Takes the events that came by `deadline` and shows them; returns the units that ended.
    std::vector<Unit*> Handle(Clock::time_point deadline) {
        std::vector<Unit*> ended;
        for (Event& event : m_queue.Take(deadline)) {
            const auto found = m_units.find(event.unit);
            if (found == m_units.end()) continue;
            Unit& unit = *found->second;
            if (Show(unit, event)) ended.push_back(&unit);
        }
        UpdateBars();
        return ended;
    }

    void UpdateBars() {
        if (!m_writer.Bars()) return;
        std::vector<std::string> lines;
        const auto now = Clock::now();
        for (const auto& [number, unit] : m_units) {
            if (unit->done) continue;
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - unit->started);
            lines.push_back(unit->shown + " " +
                            (unit->blockCount > 0
                                 ? ProgressLine(unit->blocksDone, unit->blockCount, elapsed)
                                 : Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "starting")) + "  " +
                                       ElapsedText(elapsed)));
        }
        m_writer.SetBars(std::move(lines));
    }

private:
    // True when the event is the unit's end.
    bool Show(Unit& unit, const Event& event) {
        const bool json = m_writer.Json();
        const QString serial = Q(unit.shown);
        switch (event.kind) {
            case Event::Kind::Versions: {
                const DeviceVersions& v = event.versions;
                (unit.versionsSeen++ == 0 ? unit.before : unit.after) = v;
                if (json) {
                    m_writer.JsonLine({{"event", "versions"},
                                       {"serial", serial},
                                       {"loader", Q(Version(v.loaderMajor, v.loaderMinor))},
                                       {"current", Q(Version(v.currentMajor, v.currentMinor))},
                                       {"carried", Q(m_carried)}});
                } else if (m_writer.Progress() && !m_writer.Bars()) {
                    m_writer.ErrLine(
                        Tag(unit) +
                        Shown(Sentence(
                            QT_TRANSLATE_NOOP("qrt::cli::Many",
                                              "loader %1, current %2, carried %3"),
                            {Value(Version(v.loaderMajor, v.loaderMinor)),
                             Value(Version(v.currentMajor, v.currentMinor)), Value(m_carried)})));
                }
                return false;
            }
            case Event::Kind::Blocks:
                unit.blockCount = event.number;
                unit.blocksDone = 0;
                unit.lastTenth = 0;
                if (json) {
                    m_writer.JsonLine({{"event", "blocks"},
                                       {"serial", serial},
                                       {"count", event.number},
                                       {"size", static_cast<int>(protocol::kBlockSize)}});
                }
                return false;
            case Event::Kind::Block: {
                unit.blocksDone = event.number + 1;
                if (json) {
                    m_writer.JsonLine(
                        {{"event", "block"},
                         {"serial", serial},
                         {"index", event.number},
                         {"address", static_cast<int>(static_cast<unsigned>(event.number) *
                                                      protocol::kBlockSize)},
                         {"done", unit.blocksDone},
                         {"total", unit.blockCount}});
                } else if (m_writer.Progress() && !m_writer.Bars()) {
                    const int tenth =
                        unit.blockCount > 0 ? 10 * unit.blocksDone / unit.blockCount : 10;
                    if (tenth > unit.lastTenth) {
                        unit.lastTenth = tenth;
                        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                            Clock::now() - unit.started);
                        m_writer.ErrLine(Tag(unit) +
                                         ProgressLine(unit.blocksDone, unit.blockCount, elapsed));
                    }
                }
                return false;
            }
            case Event::Kind::Status:
                unit.status = event.text;
                if (json) {
                    m_writer.JsonLine(
                        {{"event", "status"}, {"serial", serial}, {"text", Q(event.text)}});
                }
                return false;
            case Event::Kind::Message:
                if (json) {
                    m_writer.JsonLine(
                        {{"event", "message"}, {"serial", serial}, {"text", Q(event.text)}});
                }
                m_writer.ErrLine(Tag(unit) +
                                 Prefixed(QT_TRANSLATE_NOOP("qrt::cli::Reporter", "message: %1"),
                                          Shown(event.text)));
                return false;
            case Event::Kind::Done:
                Finish(unit);
                return true;
        }
        return false;
    }

    // The unit's end: its log line written and synced first, then its result shown.
    void Finish(Unit& unit) {
        if (unit.worker.joinable()) unit.worker.join();
        unit.done = true;
        --m_running;
        ++m_ended;
        const WorkResult& r = unit.result;
        bool logged = true;
        if (r.outcome.code != ExitCode::Success) ++m_failed;
        if (m_log.IsOpen()) {
            Text why;
            logged = m_log.Append(LogLine(RecordOf(unit, m_carried)), &why);
            if (!logged) {
                // Said for every device whose line is missing, before its result.
                const Text sentence = LogLineLost(m_log.Path(), unit.serial, why);
                if (m_unlogged.empty()) m_logProblem = why;
                m_unlogged.push_back(unit.serial);
                if (m_writer.Json()) {
                    m_writer.JsonLine({{"event", "warning"},
                                       {"serial", Q(unit.shown)},
                                       {"text", Q(sentence.Written())}});
                }
                m_writer.ErrLine(Tag(unit) + WarningLine(sentence));
            }
        }
        const bool ok = r.outcome.code == ExitCode::Success;
        if (m_writer.Json()) {
            QJsonObject result{
                {"event", "result"},
                {"serial", Q(unit.shown)},
                {"location", Q(unit.location)},
                {"command", "upload"},
                {"exit", static_cast<int>(r.outcome.code)},
                {"state", StateName(r.facts.state)},
                {"status", Q(unit.status)},
                {"error", ok ? QJsonValue() : QJsonValue(Q(r.outcome.sentence.Written()))},
                {"durationMs", static_cast<qint64>(r.duration.count())},
            };
            if (r.facts.failedBlock >= 0) result.insert("failedBlock", r.facts.failedBlock);
            // With --log: whether the device's line is in it.
            if (m_log.IsOpen()) result.insert("logged", logged);
            m_writer.JsonLine(result);
            return;
        }
        if (ok) {
            m_writer.ErrLine(
                Tag(unit) +
                Shown(Sentence(QT_TRANSLATE_NOOP("qrt::cli::Many", "done: version %1 in %2"),
                               {Value(Version(unit.after.currentMajor, unit.after.currentMinor)),
                                Value(DurationText(r.duration))})));
        } else {
            m_writer.ErrLine(
                Tag(unit) +
                ErrorLine(unit.status.empty()
                              ? r.outcome.sentence
                              : Sentence(QT_TRANSLATE_NOOP("qrt::cli::Many", "%1 (status: %2)"),
                                         {r.outcome.sentence, Text(unit.status)})));
        }
    }

    const RunRequest& m_request;
    const Release& m_release;
    const std::atomic<bool>& m_stop;
    Writer& m_writer;
    UploadLog& m_log;
    const std::string m_carried;
    EventQueue m_queue;
    Pumps m_pumps;
    std::map<std::size_t, std::unique_ptr<Unit>> m_units;
    std::size_t m_started = 0;
    std::size_t m_running = 0;
    std::vector<std::string> m_unlogged;
    Text m_logProblem;
    std::size_t m_ended = 0;
    std::size_t m_failed = 0;
};

std::string Padded(const std::string& text, std::size_t width) {
    // Widths count characters, not bytes: status texts are Cyrillic.
    std::size_t characters = 0;
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters >= width ? text + " " : text + std::string(width - characters, ' ');
}

// The table at the end: serial number, location, versions before and after, result, exit code
// and time, one row per upload.
std::string Table(const std::map<std::size_t, std::unique_ptr<Unit>>& units) {
    std::string table = Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "serial")), 16) +
                        Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "location")), 10) +
                        Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "before")), 8) +
                        Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "after")), 8) +
                        Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "result")), 22) +
                        Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "exit")), 6) +
                        Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "time")) + "\n";
    for (const auto& [number, unit] : units) {
        const WorkResult& r = unit->result;
        const bool ok = r.outcome.code == ExitCode::Success;
        const std::string result =
            ok ? Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "ok"))
               : (unit->status.empty() ? StateName(r.facts.state) : Shown(unit->status));
        table += Padded(unit->shown, 16) + Padded(unit->location, 10) +
                 Padded(unit->versionsSeen > 0
                            ? Version(unit->before.currentMajor, unit->before.currentMinor)
                            : "-",
                        8) +
                 Padded(unit->versionsSeen > 1
                            ? Version(unit->after.currentMajor, unit->after.currentMinor)
                            : "-",
                        8) +
                 Padded(result, 22) + Padded(std::to_string(static_cast<int>(r.outcome.code)), 6) +
                 DurationText(r.duration) + "\n";
    }
    return table;
}

// A listing driver for the run: its driver made from the options (a simulated bus made once and
// shared with every device's link). Nothing, with the exit code in `code`, when the options
// cannot be opened or a demonstration build would reach a driver.
struct Lister {
    LinkOptions options;
    std::unique_ptr<DeviceLink> link;
};

std::optional<Lister> OpenLister(const RunRequest& request, const Release& release, Writer& writer,
                                 ExitCode* code) {
    Lister lister;
    lister.options = request.link;
    if (lister.options.simulate && !lister.options.simBus) {
        lister.options.simBus = MakeSimBus(lister.options, release);
    }
    lister.link = std::make_unique<DeviceLink>(lister.options, release);
    const auto fail = [&](ExitCode exit, const Text& sentence) {
        *code = exit;
        if (writer.Json()) {
            writer.JsonLine({{"event", "result"},
                             {"command", CommandName(request.command)},
                             {"exit", static_cast<int>(exit)},
                             {"error", Q(sentence.Written())}});
        }
        writer.ErrLine(ErrorLine(sentence));
    };
    if (lister.link->Refused()) {
        RunFacts facts;
        facts.state = State::DemoRefused;
        fail(ExitCode::DemoRefused, Judge(facts).sentence);
        return std::nullopt;
    }
    std::string problem;
    // A fault plan that does not parse reads as a usage error, as in a single-device run.
    if (!lister.link->Open(&problem)) {
        *code = ExitCode::Usage;
        std::fputs(UsageText(problem).c_str(), stderr);
        return std::nullopt;
    }
    std::vector<FtDeviceInfo> devices;
    if (!lister.link->List(&devices)) {
        if (lister.link->DriverMissing()) {
            RunFacts facts;
            facts.state = State::NoDevice;
            facts.driverLibraryMissing = true;
            facts.driverProblem = lister.link->DriverProblem();
            fail(ExitCode::DriverMissing, Judge(facts).sentence);
        } else {
            fail(ExitCode::CannotList, CannotListSentence(lister.link->DriverName()));
        }
        return std::nullopt;
    }
    return lister;
}

// The attached QRT USB Interfaces that can be told apart: each device's link opens it by its
// serial number, so a device whose serial number cannot be read (this user may not open it), or
// that shares it with another, is left alone, with one sentence in `leftAlone` for each.
std::vector<FtDeviceInfo> QrtDevices(DeviceLink& link, std::vector<Text>* leftAlone) {
    std::vector<FtDeviceInfo> all;
    link.List(&all);
    std::map<std::string, int> bySerial;
    for (const FtDeviceInfo& device : all) {
        if (device.description == kDeviceDescription) ++bySerial[device.serialNumber];
    }
    std::vector<FtDeviceInfo> qrt;
    for (const FtDeviceInfo& device : all) {
        if (device.description != kDeviceDescription) continue;
        if (device.serialNumber.empty()) {
            leftAlone->push_back(
                device.accessDenied
                    ? Sentence(QT_TRANSLATE_NOOP("qrt::cli::Many",
                                                 "The QRT USB Interface at %1 is left alone: its "
                                                 "serial number cannot be read. %2"),
                               {Value(device.location), AccessFixText()})
                    : Sentence(QT_TRANSLATE_NOOP("qrt::cli::Many",
                                                 "The QRT USB Interface at %1 is left alone: its "
                                                 "serial number cannot be read."),
                               {Value(device.location)}));
        } else if (device.serialNumber.find('\0') != std::string::npos) {
            // The drivers open by a serial number up to its first NUL, which would name another
            // device.
            leftAlone->push_back(Sentence(
                QT_TRANSLATE_NOOP("qrt::cli::Many",
                                  "The QRT USB Interface at %1 is left alone: its serial number "
                                  "%2 holds a NUL byte, and no driver opens a device by such a "
                                  "serial number."),
                {Value(device.location), Value(DisplayText(device.serialNumber))}));
        } else if (bySerial[device.serialNumber] > 1) {
            leftAlone->push_back(Sentence(
                QT_TRANSLATE_NOOP("qrt::cli::Many",
                                  "The QRT USB Interface at %1 is left alone: another attached "
                                  "device has its serial number %2, so the two cannot be told "
                                  "apart; flash them one at a time."),
                {Value(device.location), Value(DisplayText(device.serialNumber))}));
        } else {
            qrt.push_back(device);
        }
    }
    return qrt;
}

void Warn(Writer& writer, const Text& text) {
    if (writer.Json()) writer.JsonLine({{"event", "warning"}, {"text", Q(text.Written())}});
    writer.ErrLine(WarningLine(text));
}

ExitCode OutputChecked(ExitCode code, const Writer& writer) {
    if (code == ExitCode::Success && writer.OutError() != 0) return ExitCode::OutputIncomplete;
    return code;
}

// The run's exit code once the devices are done: `code` as their uploads decided it, unless
// they all succeeded and the log lacks a line or standard output lost something. Decided
// before the summary is written, so the summary says the code the program ends with.
ExitCode Concluded(ExitCode code, const Bench& bench, const Writer& writer) {
    if (code == ExitCode::Success && !bench.Unlogged().empty()) return ExitCode::OutputIncomplete;
    return OutputChecked(code, writer);
}

// The serial numbers of the devices whose log lines are missing, for the summary event.
QJsonArray UnloggedArray(const Bench& bench) {
    QJsonArray serials;
    for (const std::string& serial : bench.Unlogged()) serials.append(Q(DisplayText(serial)));
    return serials;
}

// The log's missing lines at the end of the run, said once for all of them.
void SayUnlogged(Writer& writer, const Bench& bench, const std::string& path) {
    if (bench.Unlogged().empty()) return;
    std::vector<std::string> serials;
    for (const std::string& serial : bench.Unlogged()) serials.push_back(DisplayText(serial));
    writer.ErrLine(ErrorLine(Sentence(
        QT_TRANSLATE_NOOP("qrt::cli::Many",
                          "The log file \"%1\" lacks the lines of %2 (%3), so the record of "
                          "the run there is incomplete."),
        {Value(path), ListText(serials), bench.LogProblem()})));
}

// Opens --log FILE when one is given, before any device is touched; a log that cannot be opened
// is a usage error, said on standard error.
bool OpenLogIfAsked(const RunRequest& request, UploadLog* log) {
    if (request.logFile.empty()) return true;
    std::string why;
    if (log->Open(request.logFile, &why)) return true;
    std::fputs(UsageText(why).c_str(), stderr);
    return false;
}

ExitCode RunList(const RunRequest& request, const Release& release, const ManyOutput& output) {
    Writer writer(output, request.json, {});
    ExitCode code = ExitCode::Success;
    auto lister = OpenLister(request, release, writer, &code);
    if (!lister) return code;
    std::vector<FtDeviceInfo> devices;
    lister->link->List(&devices);
    bool denied = false;
    std::string text;
    for (const FtDeviceInfo& device : devices) {
        const bool qrt = device.description == kDeviceDescription;
        denied |= device.accessDenied;
        // The JSON's words are as written; the listing's are translated.
        const char* access = device.mayOpen ? QT_TRANSLATE_NOOP("qrt::cli::Many", "may open")
                             : device.accessDenied
                                 ? QT_TRANSLATE_NOOP("qrt::cli::Many", "no access")
                                 : QT_TRANSLATE_NOOP("qrt::cli::Many", "in use");
        if (request.json) {
            writer.JsonLine({{"event", "device"},
                             {"serial", Q(DisplayText(device.serialNumber))},
                             {"description", Q(DisplayText(device.description))},
                             {"location", Q(device.location)},
                             {"qrt", qrt},
                             {"mayOpen", device.mayOpen},
                             {"access", access}});
        } else {
            text +=
                Padded(device.serialNumber.empty() ? "-" : DisplayText(device.serialNumber), 16) +
                Padded("\"" + DisplayText(device.description) + "\"", 24) +
                Padded(device.location, 10) +
                Padded(qrt ? "QRT"
                       : device.accessDenied && device.description.empty()
                           ? "?"
                           : Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "other")),
                       7) +
                Tr(access) + "\n";
        }
    }
    if (!request.json) {
        writer.OutText(
            devices.empty()
                ? Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "No FTDI device is attached.")) + "\n"
                : text);
    }
    // The fix once, however many devices it concerns.
    if (denied) {
        writer.ErrLine(
            Shown(Sentence(QT_TRANSLATE_NOOP("qrt::cli::Many", "note: %1"), {AccessFixText()})));
    }
    return OutputChecked(ExitCode::Success, writer);
}

ExitCode RunAll(const RunRequest& request, const Release& release, Interrupts& interrupts,
                const ManyOutput& output) {
    Writer writer(output, request.json, VersionText(release.versionMajor, release.versionMinor));
    ExitCode code = ExitCode::Success;
    auto lister = OpenLister(request, release, writer, &code);
    if (!lister) return code;
    UploadLog log;
    if (!OpenLogIfAsked(request, &log)) return ExitCode::Usage;
    // Every QRT device attached now; when there is none yet, they get the wait to appear.
    std::vector<Text> leftAlone;
    std::vector<FtDeviceInfo> devices = QrtDevices(*lister->link, &leftAlone);
    const auto waitEnd = Clock::now() + request.wait;
    while (devices.empty() && Clock::now() < waitEnd && !interrupts.Raised()) {
        std::this_thread::sleep_for(kListPoll);
        leftAlone.clear();
        devices = QrtDevices(*lister->link, &leftAlone);
    }
    for (const Text& sentence : leftAlone) Warn(writer, sentence);
    if (devices.empty() && leftAlone.empty()) {
        RunFacts facts;
        facts.state = State::NoDevice;
        facts.wait = request.wait;
        std::vector<FtDeviceInfo> all;
        lister->link->List(&all);
        for (const FtDeviceInfo& device : all) {
            if (device.accessDenied) facts.accessProblem = AccessFixText();
        }
        facts.driverName = lister->link->DriverName();
        facts.backEnd = lister->link->BackEnd();
        facts.interrupted = interrupts.Raised();
        const Outcome outcome = Judge(facts);
        if (request.json) {
            writer.JsonLine({{"event", "result"},
                             {"command", "upload"},
                             {"exit", static_cast<int>(outcome.code)},
                             {"error", Q(outcome.sentence.Written())}});
        }
        writer.ErrLine(ErrorLine(outcome.sentence));
        return outcome.code;
    }
    if (writer.Progress()) {
        writer.ErrLine(
            Shown(devices.size() == 1
                      ? Sentence(QT_TRANSLATE_NOOP("qrt::cli::Many",
                                                   "Uploading to %1 device through the %2."),
                                 {Count(devices.size()), Value(lister->link->DriverName())})
                      : Sentence(QT_TRANSLATE_NOOP("qrt::cli::Many",
                                                   "Uploading to %1 devices through the %2."),
                                 {Count(devices.size()), Value(lister->link->DriverName())})));
    }
    Bench bench(request, release, interrupts.Flag(), writer, log);
    interrupts.SetWake([&bench] {
        bench.WorkerPumps().WakeAll();
        bench.Queue().Wake();
    });
    for (const FtDeviceInfo& device : devices) bench.Start(device, lister->options);
    while (bench.Running() > 0) {
        bench.Handle(Clock::now() + (writer.Bars() ? kRedraw : std::chrono::hours(1)));
    }
    interrupts.SetWake({});
    writer.SetBars({});

    std::size_t failed = 0;
    QJsonArray summary;
    for (const auto& [number, unit] : bench.Units()) {
        const ExitCode one = unit->result.outcome.code;
        if (one != ExitCode::Success) ++failed;
        summary.append(QJsonObject{{"serial", Q(unit->shown)}, {"exit", static_cast<int>(one)}});
    }
    // A device left alone was not flashed: the run did not do what it was asked.
    code = interrupts.Raised()                ? ExitCode::Interrupted
           : failed > 0 || !leftAlone.empty() ? ExitCode::SomeFailed
                                              : ExitCode::Success;
    code = Concluded(code, bench, writer);
    if (request.json) {
        writer.JsonLine({{"event", "summary"},
                         {"command", "upload"},
                         {"exit", static_cast<int>(code)},
                         {"devices", summary},
                         {"failed", static_cast<int>(failed)},
                         {"leftAlone", static_cast<int>(leftAlone.size())},
                         {"unlogged", UnloggedArray(bench)}});
    } else {
        if (!bench.Units().empty()) writer.OutText(Table(bench.Units()));
        if (failed > 0) {
            writer.ErrLine(ErrorLine(Sentence(
                QT_TRANSLATE_NOOP("qrt::cli::Many",
                                  "%1 of %2 devices failed; the table gives each one's exit code."),
                {Count(failed), Count(bench.Units().size())})));
        }
        if (!leftAlone.empty()) {
            writer.ErrLine(ErrorLine(
                leftAlone.size() == 1
                    ? Sentence(QT_TRANSLATE_NOOP("qrt::cli::Many",
                                                 "%1 device was left alone, as the warnings above "
                                                 "say."),
                               {Count(leftAlone.size())})
                    : Sentence(QT_TRANSLATE_NOOP("qrt::cli::Many",
                                                 "%1 devices were left alone, as the warnings "
                                                 "above say."),
                               {Count(leftAlone.size())})));
        }
    }
    SayUnlogged(writer, bench, request.logFile);
    return OutputChecked(code, writer);
}

ExitCode RunStation(const RunRequest& request, const Release& release, Interrupts& interrupts,
                    const ManyOutput& output) {
    Writer writer(output, request.json, VersionText(release.versionMajor, release.versionMinor));
    ExitCode code = ExitCode::Success;
    auto lister = OpenLister(request, release, writer, &code);
    if (!lister) return code;
    UploadLog log;
    if (!OpenLogIfAsked(request, &log)) return ExitCode::Usage;
    // The first interrupt only ends the session once the running uploads have finished; the
    // second stops them where they are.
    interrupts.SetPatient(true);
    Bench bench(request, release, interrupts.Second(), writer, log);
    interrupts.SetWake([&bench] {
        bench.WorkerPumps().WakeAll();
        bench.Queue().Wake();
    });
    if (writer.Progress()) {
        writer.ErrLine(Shown(Sentence(
            QT_TRANSLATE_NOOP("qrt::cli::Many",
                              "Station: waiting for devices through the %1; plug a QRT USB "
                              "Interface in to flash it. Ctrl+C ends the session."),
            {Value(lister->link->DriverName())})));
    }
    // Serial numbers flashed (or being flashed), to be left alone until they leave the bus; those
    // being flashed; and those that left the bus while their upload ran, free again as soon as
    // the upload ends. Each holds only units attached or running, however long the session.
    std::set<std::string> served;
    std::set<std::string> running;
    std::set<std::string> leftDuringUpload;
    // The warnings of the last look at the bus: each is said once, while its device stays.
    std::set<std::string> warned;
    auto nextPoll = Clock::now();
    while (!interrupts.Raised() || bench.Running() > 0) {
        const auto now = Clock::now();
        if (now >= nextPoll && !interrupts.Raised()) {
            nextPoll = now + kStationPoll;
            std::set<std::string> present;
            std::vector<Text> leftAlone;
            const std::vector<FtDeviceInfo> attached = QrtDevices(*lister->link, &leftAlone);
            std::set<std::string> warnings;
            for (const Text& sentence : leftAlone) {
                if (warned.count(sentence.Written()) == 0) Warn(writer, sentence);
                warnings.insert(sentence.Written());
            }
            warned.swap(warnings);
            for (const FtDeviceInfo& device : attached) {
                present.insert(device.serialNumber);
                if (served.count(device.serialNumber) != 0) continue;
                served.insert(device.serialNumber);
                running.insert(device.serialNumber);
                bench.Start(device, lister->options);
            }
            for (auto it = served.begin(); it != served.end();) {
                if (present.count(*it) != 0) {
                    ++it;
                } else if (running.count(*it) != 0) {
                    leftDuringUpload.insert(*it);
                    ++it;
                } else {
                    it = served.erase(it);  // unplugged: the next plug-in is a new upload
                }
            }
        }
        const auto deadline = writer.Bars() ? std::min(nextPoll, now + kRedraw) : nextPoll;
        for (Unit* ended : bench.Handle(interrupts.Raised() ? now + kRedraw : deadline)) {
            running.erase(ended->serial);
            if (leftDuringUpload.erase(ended->serial) != 0) served.erase(ended->serial);
            if (!request.json) {
                const WorkResult& r = ended->result;
                const std::string versions =
                    (ended->versionsSeen > 0
                         ? Version(ended->before.currentMajor, ended->before.currentMinor)
                         : std::string("-")) +
                    " -> " +
                    (ended->versionsSeen > 1
                         ? Version(ended->after.currentMajor, ended->after.currentMinor)
                         : std::string("-"));
                writer.OutText(
                    Padded(ended->shown, 16) + Padded(ended->location, 10) + Padded(versions, 14) +
                    (r.outcome.code == ExitCode::Success
                         ? Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "ok"))
                         : Shown(Sentence(QT_TRANSLATE_NOOP("qrt::cli::Many", "FAILED (exit %1)"),
                                          {Count(static_cast<std::size_t>(r.outcome.code))}))) +
                    "  " + DurationText(r.duration) + "\n");
            }
            // Its log line and result are out and counted: the session keeps nothing more of it.
            bench.Forget(*ended);
        }
    }
    interrupts.SetWake({});
    writer.SetBars({});

    const std::size_t failed = bench.Failed();
    const std::size_t total = bench.Ended();
    code = interrupts.Second().load() ? ExitCode::Interrupted
           : failed > 0               ? ExitCode::SomeFailed
                                      : ExitCode::Success;
    code = Concluded(code, bench, writer);
    if (request.json) {
        writer.JsonLine({{"event", "summary"},
                         {"command", "station"},
                         {"exit", static_cast<int>(code)},
                         {"uploads", static_cast<int>(total)},
                         {"succeeded", static_cast<int>(total - failed)},
                         {"failed", static_cast<int>(failed)},
                         {"unlogged", UnloggedArray(bench)}});
    } else {
        writer.OutText(Shown(Sentence(QT_TRANSLATE_NOOP("qrt::cli::Many",
                                                        "Station session: %1 uploads, %2 "
                                                        "succeeded, %3 failed."),
                                      {Count(total), Count(total - failed), Count(failed)})) +
                       "\n");
    }
    SayUnlogged(writer, bench, request.logFile);
    return OutputChecked(code, writer);
}

}  // namespace

ExitCode RunMany(const RunRequest& request, const Release& release, Interrupts& interrupts,
                 const ManyOutput& output) {
    switch (request.command) {
        case Command::List:
            return RunList(request, release, output);
        case Command::Station:
            return RunStation(request, release, interrupts, output);
        case Command::Upload:
        case Command::Info:
            break;
    }
    return RunAll(request, release, interrupts, output);
}

}  // namespace qrt::cli
