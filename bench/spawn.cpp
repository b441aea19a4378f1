// Runs one program and reports what it cost from the outside: its peak resident memory (the
// kernel's high-water mark, from wait4) and, with --first-paint, the time from just before its
// start to the window's first paint, which the window reports when QRT_REPORT_FIRST_PAINT is set.
//
//   qrt-bench-spawn [--first-paint] [--stop-after-paint] [--threads] [--timeout SECONDS]
//                   [--log FILE] -- PROGRAM [ARGS...]
//
// Prints one line on standard output:
//   spawn status=exit:0 peak_rss_kib=41234 wall_ms=812.4 first_paint_ms=561.2 user_ms=40.1
//         system_ms=22.3 voluntary_switches=1234 involuntary_switches=56
// (the processor time and context switches of the program and its threads, from wait4).
// With --threads the program's threads are looked at every 5 ms while it runs (the kernel's
// run time of each, /proc/PID/task/TID/schedstat, in nanoseconds), and the line ends with the
// processor time by thread name, the main thread first: summed over the threads of that name,
// with their number:
//   ... thread_cpu_ms=main:21.3/1,qrt-device:80.1/8,qrt-link:412.0/8
// A thread's time after its last look (at most 5 ms of it) is not counted.
// The program's standard output and error go to FILE (default: discarded). SIGTERM and SIGINT
// sent to this process are passed on to the program, so a script can end it and still get its
// peak memory.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// What the window writes on its first paint, followed by steady-clock milliseconds.
constexpr const char* kMarker = "first-paint-steady-ms ";

volatile sig_atomic_t g_child = 0;

void PassOn(int signal) {
    if (g_child > 0) kill(static_cast<pid_t>(g_child), signal);
}

// The last run time seen of each thread, and its name.
struct ThreadTime {
    std::string name;
    double ms = 0;
};

void LookAtThreads(pid_t child, std::map<long, ThreadTime>& threads) {
    const std::string dir = "/proc/" + std::to_string(child) + "/task";
    DIR* tasks = opendir(dir.c_str());
    if (!tasks) return;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const long tid = std::atol(entry->d_name);
        std::ifstream sched(dir + "/" + entry->d_name + "/schedstat");
        double ns = 0;
        if (!(sched >> ns)) continue;
        ThreadTime& seen = threads[tid];
        // Read each time: a thread may name itself after it has started.
        std::ifstream comm(dir + "/" + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name)) seen.name = name;
        if (tid == child) seen.name = "main";
        seen.ms = ns / 1e6;
    }
    closedir(tasks);
}

std::string ThreadSummary(const std::map<long, ThreadTime>& threads) {
    std::map<std::string, std::pair<double, int>> byName;
    for (const auto& [tid, seen] : threads) {
        auto& sum = byName[seen.name];
        sum.first += seen.ms;
        ++sum.second;
    }
    std::string text;
    const auto add = [&text](const std::string& name, const std::pair<double, int>& sum) {
        char part[160];
        std::snprintf(part, sizeof part, "%s%s:%.1f/%d", text.empty() ? "" : ",", name.c_str(),
                      sum.first, sum.second);
        text += part;
    };
    if (const auto main = byName.find("main"); main != byName.end()) add("main", main->second);
    for (const auto& [name, sum] : byName) {
        // Names with spaces or commas would break the line's fields.
        std::string clean = name;
        for (char& c : clean) c = (c == ' ' || c == ',' || c == ':') ? '_' : c;
        if (name != "main") add(clean, sum);
    }
    return text;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: qrt-bench-spawn [--first-paint] [--stop-after-paint] [--timeout SECONDS] "
                 "[--log FILE] -- PROGRAM [ARGS...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool firstPaint = false;
    bool stopAfterPaint = false;
    bool threadsWanted = false;
    std::map<long, ThreadTime> threads;
    double timeoutS = 120;
    std::string logPath = "/dev/null";
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--first-paint") {
            firstPaint = true;
        } else if (arg == "--stop-after-paint") {
            firstPaint = stopAfterPaint = true;
        } else if (arg == "--threads") {
            threadsWanted = true;
        } else if (arg == "--timeout" && i + 1 < argc) {
            timeoutS = std::atof(argv[++i]);
        } else if (arg == "--log" && i + 1 < argc) {
            logPath = argv[++i];
        } else {
            return Usage();
        }
    }
    if (i >= argc || timeoutS <= 0) return Usage();

    std::FILE* log = std::fopen(logPath.c_str(), "w");
    if (!log) {
        std::fprintf(stderr, "qrt-bench-spawn: cannot write %s\n", logPath.c_str());
        return 2;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return 2;

    struct sigaction action {};
    action.sa_handler = PassOn;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        if (firstPaint) setenv("QRT_REPORT_FIRST_PAINT", "1", 1);
        execvp(argv[i], argv + i);
        std::fprintf(stderr, "qrt-bench-spawn: cannot run %s: %s\n", argv[i], std::strerror(errno));
        _exit(127);
    }
    g_child = child;
    close(pipeFds[1]);

    // Read the program's output until it closes it, watching for the paint marker.
    double paintMs = -1;
    bool timedOut = false;
    std::string line;
    const Clock::time_point deadline = start + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(timeoutS));
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        pollfd fd{pipeFds[0], POLLIN, 0};
        if (threadsWanted) LookAtThreads(child, threads);
        const int ready = poll(&fd, 1,
                               threadsWanted ? std::min(5, static_cast<int>(left.count()))
                                             : static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::fwrite(buffer, 1, static_cast<std::size_t>(n), log);
        for (ssize_t k = 0; k < n; ++k) {
            if (buffer[k] != '\n') {
                line += buffer[k];
                continue;
            }
            if (paintMs < 0 && line.rfind(kMarker, 0) == 0) {
                const double at = std::atof(line.c_str() + std::strlen(kMarker));
                paintMs = at - Ms(start.time_since_epoch()).count();
                if (stopAfterPaint) kill(child, SIGTERM);
            }
            line.clear();
        }
    }
    close(pipeFds[0]);

    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const double wallMs = Ms(Clock::now() - start).count();
    g_child = 0;
    std::fclose(log);

    std::string how;
    if (timedOut) {
        how = "timeout";
    } else if (WIFEXITED(status)) {
        how = "exit:" + std::to_string(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        how = "signal:" + std::to_string(WTERMSIG(status));
    } else {
        how = "unknown";
    }
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    // ru_maxrss is in KiB on Linux.
    std::printf(
        "spawn status=%s peak_rss_kib=%ld wall_ms=%.1f first_paint_ms=%.1f user_ms=%.1f "
        "system_ms=%.1f voluntary_switches=%ld involuntary_switches=%ld",
        how.c_str(), usage.ru_maxrss, wallMs, paintMs, ms(usage.ru_utime), ms(usage.ru_stime),
        usage.ru_nvcsw, usage.ru_nivcsw);
    if (threadsWanted) std::printf(" thread_cpu_ms=%s", ThreadSummary(threads).c_str());
    std::printf("\n");
    return timedOut ? 1 : 0;
}
