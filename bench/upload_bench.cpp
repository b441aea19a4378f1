// Upload benchmark: the window's upload flow (LoaderSession) over the real USBThread against the
// simulated device, in real time. Measures the flow's wall time against the floor the link's own
// 5 ms pauses set, and the processor time of the waiting thread and of the link thread.
//
//   qrt-bench-upload [--pump qt|plain] [--latency MS] [--blocks N] [--repeat R]
//                    [--driver sim|d2xx|libftdi] [--chip instant|timer] [--latency-timer MS]
//                    [--library-dir DIR]
//
// The device, by --driver:
//   sim      the in-process simulated device; with --chip instant (the default) every reply is
//            readable as soon as its request is written (after --latency), with --chip timer it
//            waits in the chip for its latency timer
//   d2xx     the simulated device's drop-in libftd2xx.so with its chip timer, loaded by its plain
//            name as the programs load the vendor library
//   libftdi  the libftdi1 back-end and the real libftdi1 over the USB-level chip model's
//            libusb-1.0.so.0
// d2xx and libftdi need --library-dir, the folder the library must be loaded from (put first on
// LD_LIBRARY_PATH): the benchmark will not write its image to anything else. --latency-timer is
// what the link sets after each open (default 2; 0 leaves the chip's 16 ms).
//
// Prints one line of key=value fields per run:
//   run pump=qt driver=sim chip=instant latency_ms=0 latency_timer_ms=2 blocks=260
//       state=finished wall_ms=... pauses=... rule_pauses=... floor_ms=... rule_ms=... ratio=...
//       gui_cpu_ms=... link_cpu_ms=...
//
// The floor: every 5 ms pause the link thread takes (an empty receive queue, or a good frame),
// counted through a pacer that wraps the real one, clipped to the measured span and taken at its
// nominal 5 ms. The span runs from the start of the upload until its restart request has been
// written, as both programs wait for before they end. rule_pauses and rule_ms are what the
// link's rules give for the device and its chip when nothing else takes time: rule_ms counts the
// pauses and, for libftdi1, whose queue count waits in a USB read for the chip, those waits too.
#include <dlfcn.h>
#include <libusb.h>
#include <pthread.h>
#include <time.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/headless_face.h"
#include "app/loader_session.h"
#include "app/qt_event_pump.h"
#include "link/d2xx_library.h"
#include "link/libftdi/libftdi_driver.h"
#include "loader/protocol.h"
#include "sim/sim_device.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;
using namespace std::chrono_literals;

// The link's pacer: real time, with every 5 ms pause logged and the link thread's processor clock
// taken from its first call (the link thread is the only one that uses it).
class PauseLog final : public qrt::Pacer {
public:
    void Sleep(std::chrono::milliseconds duration) override {
        {
            std::lock_guard lock(m_mutex);
            if (!m_haveThread) {
                m_haveThread = pthread_getcpuclockid(pthread_self(), &m_cpuClock) == 0;
            }
        }
        const Clock::time_point start = Clock::now();
        qrt::SystemPacer().Sleep(duration);
        if (duration == qrt::USBThread::kQueuePoll) {
            const Clock::time_point end = Clock::now();
            std::lock_guard lock(m_mutex);
            m_pauses.push_back({start, end});
        }
    }
    std::uint32_t TickCount() override { return qrt::SystemPacer().TickCount(); }

    // Processor time of the link thread so far, in ms; -1 before its first pause.
    double LinkCpuMs() {
        std::lock_guard lock(m_mutex);
        if (!m_haveThread) return -1;
        timespec ts{};
        if (clock_gettime(m_cpuClock, &ts) != 0) return -1;
        return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
    }

    struct Within {
        double pauses = 0;    // nominal pause time inside the span, in units of one pause
        double asleepMs = 0;  // time the link thread actually spent in those pauses, inside it
        int whole = 0;        // pauses that began inside the span
    };
    // The pauses inside [from, to]: a pause in progress at `from` counts with the part of it
    // that lies inside.
    Within PausesWithin(Clock::time_point from, Clock::time_point to) {
        std::lock_guard lock(m_mutex);
        const Clock::duration pause = qrt::USBThread::kQueuePoll;
        Clock::duration nominal{};
        Clock::duration asleep{};
        Within within;
        for (const auto& [start, end] : m_pauses) {
            const auto clip = [&](Clock::time_point a, Clock::time_point b) {
                const Clock::time_point begin = std::max(a, from);
                const Clock::time_point last = std::min(b, to);
                return last > begin ? last - begin : Clock::duration{};
            };
            nominal += clip(start, start + pause);
            asleep += clip(start, end);
            if (start >= from && start < to) ++within.whole;
        }
        within.pauses = Ms(nominal).count() / Ms(pause).count();
        within.asleepMs = Ms(asleep).count();
        return within;
    }

private:
    std::mutex m_mutex;
    bool m_haveThread = false;
    clockid_t m_cpuClock{};
    std::vector<std::pair<Clock::time_point, Clock::time_point>> m_pauses;  // begin, end
};

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// An image of `blocks` 64-byte blocks: the carried image's bytes, repeated or cut, with its
// check text, as the two blobs the loader client looks up.
struct BenchImage {
    explicit BenchImage(int blocks) {
        const qrt::Resource* carried =
            qrt::LookUpResource(qrt::CarriedRelease().resources, "Bin", "Hex");
        if (!carried || carried->data.empty()) {
            std::fprintf(stderr, "qrt-bench-upload: the program carries no image\n");
            std::exit(2);
        }
        bytes.resize(static_cast<std::size_t>(blocks) * qrt::protocol::kBlockSize);
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = carried->data[i % carried->data.size()];
            sum = static_cast<std::uint8_t>(sum + bytes[i]);
        }
        // The device answers the two's complement of the sum of what it holds.
        std::snprintf(check, sizeof check, "%02X", static_cast<unsigned>(0x100 - sum) & 0xFF);
        table[0] = {"BIN", "HEX", bytes};
        table[1] = {
            "BIN", "CHK", {reinterpret_cast<const std::uint8_t*>(check), std::strlen(check)}};
    }
    std::vector<std::uint8_t> bytes;
    char check[3]{};
    qrt::Resource table[2];
};

struct Config {
    std::string pump = "qt";
    int latencyMs = 0;
    int blocks = 260;
    int repeat = 1;
    std::string driver = "sim";
    std::string chip = "instant";
    int latencyTimerMs = static_cast<int>(qrt::USBThread::kDefaultLatencyTimer.count());
    std::string libraryDir;
    // The chip's timer as the link leaves it: its setting, or the chip's own 16 ms.
    int TimerMs() const {
        return latencyTimerMs != 0 ? latencyTimerMs
                                   : static_cast<int>(qrt::sim::ChipFifo::kDefaultLatency.count());
    }
    bool Timer() const { return driver != "sim" || chip == "timer"; }
};

// How many 5 ms pauses the link's rules give an upload of `blocks` blocks: one after each good
// frame, and one for every poll that finds the reply not yet readable. At zero latency the reply
// is readable at once, and only the first request, raised while the link idles, goes out from an
// empty-queue poll, which is followed by its own pause.
int RulePauses(int blocks, int latencyMs) {
    const int exchanges = blocks + 3;  // the blocks, the check, the record, the version query
    const int poll = static_cast<int>(qrt::USBThread::kQueuePoll.count());
    const int emptyPolls = (latencyMs + poll - 1) / poll;
    return exchanges * (1 + emptyPolls) + (latencyMs == 0 ? 1 : 0);
}

// The same with the chip's latency timer, for the vendor's driver, which always has a USB read
// waiting: a reply is readable at the chip's first expiry (every `timerMs`) once it is there. The
// first request goes out from an empty-queue poll and its pause; after a good frame the next one
// goes out after the pause and is polled for at once, then every 5 ms. The timer's phase at the
// first request is arbitrary: the mean over phases half a millisecond apart.
double RulePausesWithTimer(int blocks, int latencyMs, int timerMs) {
    const int exchanges = blocks + 3;
    const double poll = static_cast<double>(qrt::USBThread::kQueuePoll.count());
    const int phases = 2 * timerMs;
    double total = 0;
    for (int p = 0; p < phases; ++p) {
        const double phase = 0.25 + 0.5 * p;  // never on a poll, as real times never are
        double write = 0;
        for (int e = 0; e < exchanges; ++e) {
            const double there = write + latencyMs;
            const double readable = phase + std::ceil((there - phase) / timerMs) * timerMs;
            double polls = std::ceil((readable - write) / poll);
            if (e == 0) polls = std::max(polls, 1.0);
            total += polls + 1;
            write += (polls + 1) * poll;
        }
    }
    return total / phases;
}

// libftdi1 on the USB-level chip: the queue count is a USB read, which waits for the chip's next
// packet, and the chip's timer restarts with every packet. After a good frame the next request
// goes out after the 5 ms pause and its reply comes when the timer, restarted at the last
// packet, runs out, or at once when it already has: per exchange the longer of the two. One pause
// per exchange, and one more for the first request.
double RuleMsLibftdi(int blocks, int latencyMs, int timerMs) {
    const double poll = static_cast<double>(qrt::USBThread::kQueuePoll.count());
    return (blocks + 3) * std::max<double>(poll, timerMs + latencyMs) + poll;
}

// The folder a library was loaded from, through one of its symbols.
std::string FolderOf(const void* symbol) {
    Dl_info info{};
    if (!symbol || dladdr(symbol, &info) == 0 || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool SameFolder(const std::string& a, const std::string& b) {
    char ra[PATH_MAX];
    char rb[PATH_MAX];
    return realpath(a.c_str(), ra) && realpath(b.c_str(), rb) && std::strcmp(ra, rb) == 0;
}

// The driver for --driver d2xx or libftdi, after making sure its library is the simulated one.
std::unique_ptr<qrt::FtDriver> SimulatedDriver(const Config& config, const qrt::Release& release) {
    // The device in the library reads these at its first call.
    qrt::sim::FaultPlan plan;
    plan.latency = std::chrono::milliseconds(config.latencyMs);
    setenv("QRT_SIM_PLAN", plan.ToString().c_str(), 1);
    setenv("QRT_SIM_GREETING", qrt::protocol::HexBytes(release.loader.greeting).c_str(), 1);
    setenv("QRT_SIM_MARKER", qrt::protocol::HexBytes({&release.loader.marker, 1}).c_str(), 1);
    std::string folder;
    std::unique_ptr<qrt::FtDriver> driver;
    if (config.driver == "d2xx") {
        auto d2xx = std::make_unique<qrt::D2xxLibrary>(qrt::D2xxLibrary::DefaultLibraryName());
        if (d2xx->Load()) {
            void* module = dlopen(qrt::D2xxLibrary::DefaultLibraryName(), RTLD_NOW | RTLD_NOLOAD);
            if (module) folder = FolderOf(dlsym(module, "FT_ListDevices"));
            if (module) dlclose(module);
        }
        driver = std::move(d2xx);
    } else {
        folder = FolderOf(reinterpret_cast<const void*>(&libusb_init));
        driver = std::make_unique<qrt::LibftdiDriver>();
    }
    if (folder.empty() || !SameFolder(folder, config.libraryDir)) {
        std::fprintf(stderr,
                     "qrt-bench-upload: the %s library in use comes from \"%s\", not from %s: "
                     "put that folder first on LD_LIBRARY_PATH\n",
                     config.driver.c_str(), folder.c_str(), config.libraryDir.c_str());
        return nullptr;
    }
    return driver;
}

int RunOnce(const Config& config, qrt::EventPump& pump) {
    PauseLog pacer;
    BenchImage image(config.blocks);
    // The carried release over this image; the device's loader expects its greeting and marker.
    qrt::Release release = qrt::CarriedRelease();
    release.resources = image.table;

    qrt::sim::FaultPlan plan;
    plan.latency = std::chrono::milliseconds(config.latencyMs);
    plan.instantChip = !config.Timer();
    std::unique_ptr<qrt::sim::SimDevice> sim;
    std::unique_ptr<qrt::FtDriver> simulated;
    qrt::FtDriver* device = nullptr;
    if (config.driver == "sim") {
        sim = std::make_unique<qrt::sim::SimDevice>(plan);
        sim->SetLoaderBytes(release.loader);
        device = sim.get();
    } else {
        simulated = SimulatedDriver(config, release);
        if (!simulated) std::exit(2);
        device = simulated.get();
    }

    auto link = std::make_unique<qrt::USBThread>(*device, pacer);
    link->SetLatencyTimer(std::chrono::milliseconds(config.latencyTimerMs));
    qrt::HeadlessFace face;
    auto session = std::make_unique<qrt::LoaderSession>(face, qrt::SystemPacer(), pump, release);
    // The window's start-up (the link started below normal priority, the image loaded), with a
    // shorter pause: it is not measured, and the link thread needs ~10 ms to find the device.
    if (session->StartUp(*link, 200ms) != qrt::LoaderSession::State::Ready) {
        std::fprintf(stderr, "qrt-bench-upload: start-up ended in %s\n",
                     qrt::StateName(session->CurrentState()));
        return 1;
    }

    // The user clicks some time after start-up: by then the link idles, polling its empty
    // queue every 5 ms, and the first block goes out at its next poll.
    std::this_thread::sleep_for(50ms);

    const double linkCpu0 = pacer.LinkCpuMs();
    const double guiCpu0 = ThreadCpuMs();
    const Clock::time_point t0 = Clock::now();
    const qrt::LoaderSession::State state = session->Upload();
    const bool restartWritten = session->WaitForRestart();
    const Clock::time_point t1 = Clock::now();
    const double guiCpu = ThreadCpuMs() - guiCpu0;
    const double linkCpu = pacer.LinkCpuMs() - linkCpu0;

    link->Terminate();
    link->WaitFor();
    session.reset();
    link.reset();

    const double wall = Ms(t1 - t0).count();
    const PauseLog::Within pauses = pacer.PausesWithin(t0, t1);
    const double poll = Ms(qrt::USBThread::kQueuePoll).count();
    const double floor = pauses.pauses * poll;
    double rulePauses = RulePauses(config.blocks, config.latencyMs);
    double ruleMs = rulePauses * poll;
    if (config.driver == "libftdi") {
        rulePauses = config.blocks + 4;
        ruleMs = RuleMsLibftdi(config.blocks, config.latencyMs, config.TimerMs());
    } else if (config.Timer()) {
        rulePauses = RulePausesWithTimer(config.blocks, config.latencyMs, config.TimerMs());
        ruleMs = rulePauses * poll;
    }
    std::printf(
        "run pump=%s driver=%s chip=%s latency_ms=%d latency_timer_ms=%d blocks=%d state=%s "
        "restart_written=%d wall_ms=%.2f pauses=%.2f whole_pauses=%d rule_pauses=%.1f "
        "floor_ms=%.2f rule_ms=%.1f ratio=%.4f asleep_ms=%.2f mean_pause_ms=%.3f "
        "gui_cpu_ms=%.3f link_cpu_ms=%.3f restarts=%d\n",
        config.pump.c_str(), config.driver.c_str(), config.Timer() ? "timer" : "instant",
        config.latencyMs, config.latencyTimerMs, config.blocks, qrt::StateName(state),
        restartWritten ? 1 : 0, wall, pauses.pauses, pauses.whole, rulePauses, floor, ruleMs,
        wall / floor, pauses.asleepMs, pauses.whole > 0 ? pauses.asleepMs / pauses.pauses : 0.0,
        guiCpu, linkCpu, sim ? sim->Restarts() : -1);
    std::fflush(stdout);
    return state == qrt::LoaderSession::State::Finished && restartWritten ? 0 : 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: qrt-bench-upload [--pump qt|plain] [--latency MS] [--blocks N] "
                 "[--repeat R] [--driver sim|d2xx|libftdi] [--chip instant|timer] "
                 "[--latency-timer MS] [--library-dir DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Config config;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--pump" && hasValue) {
            config.pump = argv[++i];
        } else if (arg == "--latency" && hasValue) {
            config.latencyMs = std::atoi(argv[++i]);
        } else if (arg == "--blocks" && hasValue) {
            config.blocks = std::atoi(argv[++i]);
        } else if (arg == "--repeat" && hasValue) {
            config.repeat = std::atoi(argv[++i]);
        } else if (arg == "--driver" && hasValue) {
            config.driver = argv[++i];
        } else if (arg == "--chip" && hasValue) {
            config.chip = argv[++i];
        } else if (arg == "--latency-timer" && hasValue) {
            config.latencyTimerMs = std::atoi(argv[++i]);
        } else if (arg == "--library-dir" && hasValue) {
            config.libraryDir = argv[++i];
        } else {
            return Usage();
        }
    }
    // Device addresses are 16-bit: at most 1,024 blocks of 64 bytes.
    if ((config.pump != "qt" && config.pump != "plain") || config.latencyMs < 0 ||
        config.latencyMs > 500 || config.blocks < 1 || config.blocks > 1024 || config.repeat < 1) {
        return Usage();
    }
    if ((config.driver != "sim" && config.driver != "d2xx" && config.driver != "libftdi") ||
        (config.chip != "instant" && config.chip != "timer") ||
        (config.driver != "sim" && config.libraryDir.empty()) ||
        (config.latencyTimerMs != 0 &&
         (config.latencyTimerMs < 2 || config.latencyTimerMs > 255))) {
        return Usage();
    }

    // The Qt pump runs in the event loop of a QApplication, as the window's waits do; the
    // offscreen platform needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::unique_ptr<qrt::EventPump> pump;
    if (config.pump == "qt") {
        pump = std::make_unique<qrt::QtEventPump>();
    } else {
        pump = std::make_unique<qrt::PlainPump>();
    }
    int failures = 0;
    for (int r = 0; r < config.repeat; ++r) failures += RunOnce(config, *pump);
    return failures == 0 ? 0 : 1;
}
