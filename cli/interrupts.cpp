// The command line's interrupts: a thread that waits for SIGINT, SIGTERM and SIGHUP; on Windows
// the console's control handler (Ctrl+C, Ctrl+Break, the console closed, log-off, shut-down).
#include "cli/interrupts.h"

#include <QCoreApplication>
#include <mutex>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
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

constexpr const char* kForcedEndLead = QT_TRANSLATE_NOOP(
    "qrt::cli::Interrupts", "the program did not stop by itself after the interrupt.");

// Shared with the signal thread, which outlives main's locals: never destroyed.
struct Shared {
    std::mutex mutex;
    std::function<void()> wake;
    std::string fallback = "Interrupted.";
    // The words before it, in the language of the sentence; as written until a sentence comes.
    std::string lead = kForcedEndLead;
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

#endif

#if defined(_WIN32)
void WriteAll(const std::string& text) {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD n = 0;
        if (!WriteFile(err, text.data() + done, static_cast<DWORD>(text.size() - done), &n,
                       nullptr) ||
            n == 0) {
            return;
        }
        done += n;
    }
}

// Set by each event after the first while the first one's handler waits.
HANDLE AgainEvent() {
    static const HANDLE again = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return again;
}

Interrupts* g_interrupts = nullptr;

// The system calls this on a thread of its own for each event. The first raises the flag and
// wakes the flow, then waits here as the signal thread does on Linux (for a closed console the
// process ends as soon as the handler returns); the program normally ends the process before
// the wait is over.
BOOL WINAPI OnConsoleEvent(DWORD) {
    static std::atomic<bool> seen{false};
    if (seen.exchange(true)) {
        SetEvent(AgainEvent());
        return TRUE;
    }
    g_interrupts->Raise();
    if (g_interrupts->Patient()) {
        WaitForSingleObject(AgainEvent(), INFINITE);
        g_interrupts->RaiseSecond();
    }
    WaitForSingleObject(AgainEvent(), static_cast<DWORD>(Interrupts::kBound.count()));
    g_interrupts->GiveUp();
    return TRUE;
}
#else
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
#if defined(_WIN32)
        AgainEvent();
        g_interrupts = made;
        SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
#else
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
    // Translated here, on the program's own thread: the signal thread only copies the words.
    std::string lead =
        QCoreApplication::translate("qrt::cli::Interrupts", kForcedEndLead).toStdString();
    std::lock_guard lock(State().mutex);
    State().fallback = std::move(sentence);
    State().lead = std::move(lead);
}

void Interrupts::Raise() {
    m_flag.store(true, std::memory_order_release);
    std::lock_guard lock(State().mutex);
    if (State().wake) State().wake();
}

void Interrupts::RaiseSecond() {
    m_second.store(true, std::memory_order_release);
    std::lock_guard lock(State().mutex);
    if (State().wake) State().wake();
}

void Interrupts::GiveUp() {
    std::string sentence, lead;
    {
        std::lock_guard lock(State().mutex);
        sentence = State().fallback;
        lead = State().lead;
    }
    WriteAll("\nqrt-loader-cli: " + lead + " " + sentence + "\n");
    // The process ends here, with no exit handler and no stdio flush: the program may be stuck
    // in the very stream a flush would wait for (a sanitizer's _exit flushes first, so the
    // system call is made directly).
#if defined(_WIN32)
    TerminateProcess(GetCurrentProcess(), 130);
#elif defined(__linux__)
    syscall(SYS_exit_group, 130);
#else
    _exit(130);
#endif
}

void Interrupts::Run() {
#if !defined(_WIN32)
    const sigset_t set = Signals();
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    Raise();
    if (Patient()) {
        while (sigwait(&set, &signal) != 0) {
        }
        RaiseSecond();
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
    GiveUp();
#endif
}

}  // namespace qrt::cli
