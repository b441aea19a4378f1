// The command line's interrupts: a thread that waits for SIGINT, SIGTERM and SIGHUP.
#include "cli/interrupts.h"

#include <mutex>
#include <thread>

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <ctime>
#endif

namespace qrt::cli {

namespace {

// Shared with the signal thread, which outlives main's locals: never destroyed.
struct Shared {
    std::mutex mutex;
    std::function<void()> wake;
    std::string fallback = "Interrupted.";
};

Shared& State() {
    static Shared* shared = new Shared;
    return *shared;
}

#if !defined(_WIN32)
sigset_t Signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

void WriteAll(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}
#endif

}  // namespace

Interrupts& Interrupts::Install() {
    static Interrupts* interrupts = [] {
        auto* made = new Interrupts;
#if !defined(_WIN32)
        const sigset_t set = Signals();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::thread(&Interrupts::Run, made).detach();
#endif
        return made;
    }();
    return *interrupts;
}

void Interrupts::SetWake(std::function<void()> wake) {
    std::lock_guard lock(State().mutex);
    State().wake = std::move(wake);
}

void Interrupts::SetFallback(std::string sentence) {
    std::lock_guard lock(State().mutex);
    State().fallback = std::move(sentence);
}

void Interrupts::Run() {
#if !defined(_WIN32)
    const sigset_t set = Signals();
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    m_flag.store(true, std::memory_order_release);
    {
        std::lock_guard lock(State().mutex);
        if (State().wake) State().wake();
    }
    if (m_patient.load(std::memory_order_acquire)) {
        while (sigwait(&set, &signal) != 0) {
        }
        m_second.store(true, std::memory_order_release);
        std::lock_guard lock(State().mutex);
        if (State().wake) State().wake();
    }
    // The program now stops by itself and ends the process; this thread only steps in when it
    // does not within the bound, or when the user interrupts once more.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kBound);
    timespec bound{
        static_cast<std::time_t>(seconds.count()),
        static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(kBound - seconds).count())};
    siginfo_t info{};
    while (sigtimedwait(&set, &info, &bound) < 0 && errno == EINTR) {
    }
    std::string sentence;
    {
        std::lock_guard lock(State().mutex);
        sentence = State().fallback;
    }
    WriteAll("\nqrt-loader-cli: the program did not stop by itself after the interrupt. " +
             sentence + "\n");
    // The process ends here, with no exit handler and no stdio flush: the program may be stuck
    // in the very stream a flush would wait for (a sanitizer's _exit flushes first, so the
    // system call is made directly).
#if defined(__linux__)
    syscall(SYS_exit_group, 130);
#else
    _exit(130);
#endif
#endif
}

}  // namespace qrt::cli
