// Pauses that last as long as they say on Windows. A thread's sleep there ends only at the system
// timer's tick, 15.625 ms unless a process asks for a finer one, so every 5 ms pause of the link
// would take about 15.6 ms. Each thread that pauses gets a high-resolution waitable timer of its
// own, made at its first pause and closed when the thread ends; where the system has none (before
// Windows 10 version 1803) the thread holds a 1 ms timer resolution instead, from its first pause
// until it ends. The system calls sit behind a seam so the choice and the release of what was
// taken are tested on every platform.
#pragma once

#include <chrono>
#include <cstddef>

namespace qrt {

// The system calls a pause is made of.
class PauseSystem {
public:
    using Timer = void*;
    virtual ~PauseSystem() = default;
    // A high-resolution waitable timer, or null where the system cannot make one.
    virtual Timer CreateHighResolutionTimer() = 0;
    // Sets `timer` to run out `duration` from now and waits until it has; false when the system
    // refused either step (the pause may then not have lasted).
    virtual bool WaitOnTimer(Timer timer, std::chrono::milliseconds duration) = 0;
    // Closes a timer CreateHighResolutionTimer made; false when the system refused.
    virtual bool CloseTimer(Timer timer) = 0;
    // Asks for a 1 ms timer resolution for the process (timeBeginPeriod(1)); true when granted.
    // Each granted request is given back with one EndFinePeriod (timeEndPeriod(1)).
    virtual bool BeginFinePeriod() = 0;
    virtual void EndFinePeriod() = 0;
    // The system's own sleep, which ends at the timer's next tick after `duration`.
    virtual void SystemSleep(std::chrono::milliseconds duration) = 0;
};

// One thread's pauses: owned by that thread, used by it alone.
class PauseTimer {
public:
    // How the pauses are made, decided at the first one.
    enum class Kind {
        NotYet,               // no pause yet: nothing taken
        HighResolutionTimer,  // a high-resolution waitable timer
        FinePeriod,           // the system's sleep under a 1 ms timer resolution
        SystemSleep,          // the system's sleep as it is (neither was granted)
    };

    explicit PauseTimer(PauseSystem& system) : m_system(system) {}
    // Gives back what the pauses took: closes the timer, or ends the fine period.
    ~PauseTimer();
    PauseTimer(const PauseTimer&) = delete;
    PauseTimer& operator=(const PauseTimer&) = delete;

    // Blocks for `duration`; a duration of zero or less returns at once. A timer that fails is
    // closed and the thread goes on as without one, this pause included, so a pause never ends
    // early because a call failed.
    void Sleep(std::chrono::milliseconds duration);
    Kind Way() const { return m_kind; }

private:
    void Decide();
    // The fallback: a 1 ms resolution if the system grants it, otherwise its sleep as it is.
    void WithoutTimer();

    PauseSystem& m_system;
    Kind m_kind = Kind::NotYet;
    PauseSystem::Timer m_timer = nullptr;
};

// The kind's name in output for scripts ("high-resolution-timer", ...).
const char* PauseKindName(PauseTimer::Kind kind);

#if defined(_WIN32)
// The Windows calls, with a count of what is held now across the process: timers open and fine
// periods granted but not yet given back (what a test under Wine checks after a thread ends).
class WindowsPauseSystem final : public PauseSystem {
public:
    Timer CreateHighResolutionTimer() override;
    bool WaitOnTimer(Timer timer, std::chrono::milliseconds duration) override;
    bool CloseTimer(Timer timer) override;
    bool BeginFinePeriod() override;
    void EndFinePeriod() override;
    void SystemSleep(std::chrono::milliseconds duration) override;

    static std::size_t OpenTimers();
    static std::size_t FinePeriodsHeld();
};
#endif

// How SystemPacer() pauses on the calling thread: on Windows that thread's PauseTimer kind
// (NotYet before its first pause), elsewhere the system's own sleep, which is exact enough.
PauseTimer::Kind SystemPauseKind();

}  // namespace qrt
