// The station soak (loader_soak --station CYCLES); see station_soak.h.
#include "station_soak.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/interrupts.h"
#include "loader/protocol.h"
#include "sim/sim_bus.h"
#include "tests/support/image_blobs.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QRT_SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QRT_SOAK_SANITIZED 1
#endif
#endif

#include <unistd.h>

namespace qrt::soak {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::pair<std::uint8_t, std::uint8_t> kCarried{2, 10};
constexpr int kImageBlocks = 2;
// The units of this port always fail their check, so failed uploads, with their sentences, go
// through the session's bookkeeping as often as good ones.
constexpr int kFailingPort = 0;
// How long a pulled unit's port stays empty: sometimes shorter than the station's look at the
// bus, which then never sees it empty; the next unit has another serial number all the same.
constexpr int kMaxOffMs = 150;
// The memory is measured from here on: the first uploads make what every later one reuses (the
// allocator's arenas for that many threads, the translations' and Qt's first-use tables).
constexpr long kWarmUpPercent = 10;
// Resident growth allowed from the end of the warm-up to the last unit, in all and per unit: a
// session that kept about a kilobyte and a half of every upload grows past both within a few
// thousand units.
constexpr std::size_t kAllowedGrowth = 1024 * 1024;
constexpr std::size_t kAllowedGrowthPerUnit = 256;

#if defined(QRT_SOAK_SANITIZED)
constexpr bool kJudgeMemory = false;
#else
constexpr bool kJudgeMemory = true;
#endif

std::size_t ResidentBytes() {
    long size = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

double MiB(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// "P07-12": the unit's port and its number there (a USB serial string holds 15 characters).
std::string SerialOf(int port, long unit) {
    return std::string(port < 10 ? "P0" : "P") + std::to_string(port) + "-" + std::to_string(unit);
}

// What the session printed of one unit, read from its JSON lines as a script reads them.
struct UnitResult {
    std::string serial;
    int exit = -1;
    std::string state;
};

// The session's standard output, read on a thread of its own: the units' results as they come,
// and the summary at the end.
class OutputReader {
public:
    explicit OutputReader(std::FILE* in) : m_thread([this, in] { Read(in); }) {}
    ~OutputReader() { WaitForEnd(); }
    OutputReader(const OutputReader&) = delete;
    OutputReader& operator=(const OutputReader&) = delete;

    // The next result, waiting until `deadline`.
    std::optional<UnitResult> Next(Clock::time_point deadline) {
        std::unique_lock lock(m_mutex);
        m_cv.wait_until(lock, deadline, [this] { return !m_results.empty(); });
        if (m_results.empty()) return std::nullopt;
        UnitResult result = std::move(m_results.front());
        m_results.pop_front();
        return result;
    }
    // Once the writing end is closed: waits until every line has been read.
    void WaitForEnd() {
        if (m_thread.joinable()) m_thread.join();
    }
    // After the end of the output: the summary line, and lines that were not JSON.
    QJsonObject Summary() {
        std::lock_guard lock(m_mutex);
        return m_summary;
    }
    long Unreadable() {
        std::lock_guard lock(m_mutex);
        return m_unreadable;
    }

private:
    void Read(std::FILE* in) {
        char* line = nullptr;
        std::size_t capacity = 0;
        ssize_t length = 0;
        while ((length = getline(&line, &capacity, in)) > 0) {
            const QJsonDocument document =
                QJsonDocument::fromJson(QByteArray(line, static_cast<qsizetype>(length)));
            std::lock_guard lock(m_mutex);
            if (!document.isObject()) {
                ++m_unreadable;
                continue;
            }
            const QJsonObject object = document.object();
            const QString event = object.value("event").toString();
            if (event == "result") {
                m_results.push_back({object.value("serial").toString().toStdString(),
                                     object.value("exit").toInt(-1),
                                     object.value("state").toString().toStdString()});
                m_cv.notify_one();
            } else if (event == "summary") {
                m_summary = object;
            }
        }
        std::free(line);
        std::fclose(in);
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<UnitResult> m_results;
    QJsonObject m_summary;
    long m_unreadable = 0;
    std::thread m_thread;
};

struct Port {
    sim::SimDevice* device = nullptr;
    long unit = 0;  // the unit's number on this port
    std::string serial;
    bool plugged = true;
    Clock::time_point since{};  // plugged in at, or pulled at
    Clock::time_point plugAt{};
};

struct Tally {
    long units = 0;  // results judged
    std::map<std::string, long> outcomes;
    std::vector<std::string> mismatches;
    long failedUploads = 0;
    std::size_t rssWarm = 0, rssEnd = 0;
    long warmAt = 0;
};

// Whether a unit ended as its port says: a good port's unit has the image and the carried
// record and was restarted once; the failing port's unit fails its check, left in its loader. A
// unit the link did not open within the pause (a loaded machine) is counted, not a fault: then
// nothing may have been sent to it.
void Judge(const UnitResult& result, int port, const sim::SimDevice& device,
           const std::vector<std::uint8_t>& image, Tally& tally) {
    std::string problem;
    const auto version = device.CurrentVersion();
    if (result.exit == 2) {
        ++tally.outcomes["not open within the pause (counted, not a fault)"];
        if (!device.Requests().empty()) problem = "a unit not opened in time received requests";
    } else if (port == kFailingPort) {
        ++tally.outcomes["check failed (the failing port)"];
        if (result.exit != 5 || result.state != "check-failed") {
            problem = "ended with exit " + std::to_string(result.exit) + " (" + result.state +
                      "), expected 5 (check-failed)";
        } else if (device.Restarts() != 0 || version == kCarried) {
            problem = "a unit that failed its check was given its record or restarted";
        }
    } else {
        ++tally.outcomes["flashed"];
        if (result.exit != 0) {
            problem = "ended with exit " + std::to_string(result.exit) + " (" + result.state + ")";
        } else if (version != kCarried || device.Restarts() != 1) {
            problem = "reported done, but its record says " +
                      VersionText(version.first, version.second) + " after " +
                      std::to_string(device.Restarts()) + " restart(s)";
        } else {
            const std::vector<std::uint8_t> memory = device.Memory();
            for (std::size_t a = 0; a < image.size(); ++a) {
                const bool record =
                    a >= protocol::kRecordAddress && a < protocol::kRecordAddress + 3u;
                if (!record && memory[a] != image[a]) {
                    problem = "its memory differs from the image at " + std::to_string(a);
                    break;
                }
            }
        }
    }
    if (result.exit != 0) ++tally.failedUploads;
    if (!problem.empty()) {
        tally.mismatches.push_back(result.serial + ": " + problem);
        std::fprintf(stderr, "soak: MISMATCH %s\n", tally.mismatches.back().c_str());
    }
}

}  // namespace

int RunStationSoak(const StationSoakOptions& options, char* program) {
    cli::Interrupts& interrupts = cli::Interrupts::Install();
    int argc = 1;
    char* argv[] = {program, nullptr};
    QCoreApplication app(argc, argv);
    std::mt19937_64 random(options.seed);
    std::vector<std::uint8_t> bytes(kImageBlocks * protocol::kBlockSize);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    const test::ImageBlobs image(bytes);
    const Release release{.resources = image.Resources(),
                          .versionMajor = kCarried.first,
                          .versionMinor = kCarried.second,
                          .loader = sim::SimDevice::kDefaultLoader};

    auto bus = std::make_shared<sim::SimBus>();
    // No more ports than units: every unit plugged in is one of the units asked for.
    const int portCount = static_cast<int>(std::min<long>(options.ports, options.cycles));
    std::vector<Port> ports(static_cast<std::size_t>(portCount));
    std::map<std::string, int> portOf;
    const Clock::time_point start = Clock::now();
    for (int p = 0; p < portCount; ++p) {
        Port& port = ports[static_cast<std::size_t>(p)];
        port.serial = SerialOf(p, 0);
        port.since = start;
        port.device = &bus->Add(sim::BusDevice{
            port.serial, *sim::FaultPlan::Parse(p == kFailingPort ? "badcheck" : "", nullptr),
            true});
        portOf[port.serial] = p;
    }

    cli::RunRequest request;
    request.command = Command::Station;
    request.wait = options.pause;
    request.json = true;
    request.link.simulate = true;
    request.link.simBus = bus;
    // No production record (--db none): the soak measures the station's own bounds, and a
    // station's default record would grow in the user's data folder.
    request.db = RecordTarget{};

    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("soak: pipe");
        return 1;
    }
    std::FILE* out = fdopen(fds[1], "w");
    std::FILE* err = std::fopen("/dev/null", "w");
    if (!out || !err) {
        std::perror("soak: the session's output");
        return 1;
    }
    OutputReader reader(fdopen(fds[0], "r"));
    std::printf(
        "station: %ld units over %d ports (port %d: badcheck), %d-block image, start-up "
        "pause %lld ms, seed %llu\n",
        options.cycles, portCount, kFailingPort, kImageBlocks,
        static_cast<long long>(options.pause.count()),
        static_cast<unsigned long long>(options.seed));
    std::fflush(stdout);

    // The technician: pulls each unit once its result is out, and after a while plugs the next
    // one into that port, until the number of units is reached; then ends the session.
    Tally tally;
    const auto limit = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options.runLimitS));
    std::thread technician([&] {
        long plugged = portCount;
        const long warmAt = std::max<long>(1, options.cycles * kWarmUpPercent / 100);
        long nextReport = options.cycles / 10;
        while (tally.units < options.cycles) {
            const Clock::time_point now = Clock::now();
            if (auto result = reader.Next(now + 20ms)) {
                const auto found = portOf.find(result->serial);
                if (found == portOf.end()) {
                    tally.mismatches.push_back("a result for " + result->serial +
                                               ", which is no unit on the bus now");
                    std::fprintf(stderr, "soak: MISMATCH %s\n", tally.mismatches.back().c_str());
                    break;
                }
                Port& port = ports[static_cast<std::size_t>(found->second)];
                Judge(*result, found->second, *port.device, image.Image(), tally);
                ++tally.units;
                portOf.erase(found);  // a second result for it would be a second upload
                port.device->Unplug();
                port.plugged = false;
                port.since = Clock::now();
                port.plugAt = port.since + std::chrono::milliseconds(random() % (kMaxOffMs + 1));
                if (tally.units == warmAt) {
                    tally.rssWarm = ResidentBytes();
                    tally.warmAt = warmAt;
                }
                if (nextReport > 0 && tally.units >= nextReport) {
                    std::printf("  %6ld units: RSS %.2f MiB\n", tally.units, MiB(ResidentBytes()));
                    std::fflush(stdout);
                    nextReport += options.cycles / 10;
                }
            }
            for (std::size_t p = 0; p < ports.size(); ++p) {
                Port& port = ports[p];
                if (port.plugged && portOf.count(port.serial) != 0 &&
                    Clock::now() - port.since > limit) {
                    std::fprintf(stderr,
                                 "soak: HANG: unit %s has been plugged in for over %g s without "
                                 "a result (seed %llu)\n",
                                 port.serial.c_str(), options.runLimitS,
                                 static_cast<unsigned long long>(options.seed));
                    std::fflush(stderr);
                    std::abort();
                }
                if (!port.plugged && plugged < options.cycles && Clock::now() >= port.plugAt) {
                    port.serial = SerialOf(static_cast<int>(p), ++port.unit);
                    portOf[port.serial] = static_cast<int>(p);
                    port.device->PlugNewUnit(port.serial);
                    port.plugged = true;
                    port.since = Clock::now();
                    ++plugged;
                }
            }
        }
        tally.rssEnd = ResidentBytes();
        interrupts.Raise();
    });

    const ExitCode code = cli::RunStationCommand(request, release, interrupts,
                                                 {.out = out, .err = err, .errIsTerminal = false});
    technician.join();
    std::fclose(out);
    std::fclose(err);
    reader.WaitForEnd();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<std::string> problems = tally.mismatches;
    // The session's own count, after Ctrl+C: every unit once, the failing port's as failed.
    const QJsonObject summary = reader.Summary();
    if (summary.isEmpty()) {
        problems.push_back("the session printed no summary");
    } else if (summary.value("uploads").toInt() != tally.units ||
               summary.value("failed").toInt() != tally.failedUploads) {
        problems.push_back("the session counted " +
                           std::to_string(summary.value("uploads").toInt()) + " uploads, " +
                           std::to_string(summary.value("failed").toInt()) +
                           " failed; the units' " + "results were " + std::to_string(tally.units) +
                           ", " + std::to_string(tally.failedUploads) + " failed");
    }
    const ExitCode want = tally.failedUploads > 0 ? ExitCode::SomeFailed : ExitCode::Success;
    if (code != want) {
        problems.push_back("the session ended with exit code " +
                           std::to_string(static_cast<int>(code)) + ", expected " +
                           std::to_string(static_cast<int>(want)));
    }
    if (reader.Unreadable() > 0) {
        problems.push_back(std::to_string(reader.Unreadable()) + " output line(s) were not JSON");
    }

    std::printf("station: %ld units in %.1f s\n", tally.units, elapsed);
    for (const auto& [key, n] : tally.outcomes) std::printf("  %-52s %6ld\n", key.c_str(), n);
    const std::size_t growth = tally.rssEnd > tally.rssWarm ? tally.rssEnd - tally.rssWarm : 0;
    const long measured = tally.units - tally.warmAt;
    const double perUnit = measured > 0 ? static_cast<double>(growth) / measured : 0.0;
    std::printf(
        "  RSS %.2f MiB after %ld units, %.2f MiB after %ld: %+.2f MiB, %.0f bytes a unit "
        "(allowed: %.1f MiB and %zu bytes a unit)%s\n",
        MiB(tally.rssWarm), tally.warmAt, MiB(tally.rssEnd), tally.units,
        (static_cast<double>(tally.rssEnd) - static_cast<double>(tally.rssWarm)) /
            (1024.0 * 1024.0),
        perUnit, MiB(kAllowedGrowth), kAllowedGrowthPerUnit,
        kJudgeMemory ? "" : " -- not judged under a sanitizer");
    if (kJudgeMemory && (growth > kAllowedGrowth || perUnit > kAllowedGrowthPerUnit)) {
        problems.push_back("the session's resident memory grew with the units it was done with");
    }
    if (!problems.empty()) {
        std::printf("the station did not hold:\n");
        for (const std::string& p : problems) std::printf("  %s\n", p.c_str());
        return 1;
    }
    std::printf("every unit was flashed once and ended as its port says; %s\n",
                kJudgeMemory ? "the memory stayed flat" : "the memory is not judged here");
    return 0;
}

}  // namespace qrt::soak
