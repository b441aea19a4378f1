// One thread's pauses on Windows: the high-resolution timer, or the fine period where there is
// none; and the Windows calls behind them.
#include "base/pause_timer.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, whose types it uses.
#include <timeapi.h>

#include <atomic>
#endif

namespace qrt {

PauseTimer::~PauseTimer() {
    switch (m_kind) {
        case Kind::HighResolutionTimer:
            m_system.CloseTimer(m_timer);
            break;
        case Kind::FinePeriod:
            m_system.EndFinePeriod();
            break;
        case Kind::NotYet:
        case Kind::SystemSleep:
            break;
    }
}

void PauseTimer::Decide() {
    m_timer = m_system.CreateHighResolutionTimer();
    if (m_timer) {
        m_kind = Kind::HighResolutionTimer;
        return;
    }
    WithoutTimer();
}

void PauseTimer::WithoutTimer() {
    m_kind = m_system.BeginFinePeriod() ? Kind::FinePeriod : Kind::SystemSleep;
}

void PauseTimer::Sleep(std::chrono::milliseconds duration) {
    if (duration.count() <= 0) return;
    if (m_kind == Kind::NotYet) Decide();
    if (m_kind == Kind::HighResolutionTimer) {
        if (m_system.WaitOnTimer(m_timer, duration)) return;
        // A timer the system will not set or wait on is of no further use: it is given back
        // and this pause, like the later ones, is made without it.
        m_system.CloseTimer(m_timer);
        m_timer = nullptr;
        WithoutTimer();
    }
    m_system.SystemSleep(duration);
}

const char* PauseKindName(PauseTimer::Kind kind) {
    switch (kind) {
        case PauseTimer::Kind::NotYet:
            return "not-yet";
        case PauseTimer::Kind::HighResolutionTimer:
            return "high-resolution-timer";
        case PauseTimer::Kind::FinePeriod:
            return "fine-period";
        case PauseTimer::Kind::SystemSleep:
            return "system-sleep";
    }
    return "unknown";
}

#if defined(_WIN32)

namespace {

// CreateWaitableTimerExW's flag for a timer that is not bound to the system timer's tick
// (documented value; Windows 10 version 1803 and later, which refuse unknown flags before it).
constexpr DWORD kHighResolutionTimerFlag = 0x00000002;
std::atomic<std::size_t> g_openTimers{0};
std::atomic<std::size_t> g_finePeriods{0};

}  // namespace

PauseSystem::Timer WindowsPauseSystem::CreateHighResolutionTimer() {
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimerFlag,
                                          TIMER_MODIFY_STATE | SYNCHRONIZE);
    if (timer) g_openTimers.fetch_add(1, std::memory_order_relaxed);
    return timer;
}

bool WindowsPauseSystem::WaitOnTimer(Timer timer, std::chrono::milliseconds duration) {
    // A negative due time is relative to now, in units of 100 ns; a positive one would be an
    // absolute time, long past, and end the pause at once.
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(duration.count()) * 10'000;
    if (!SetWaitableTimer(static_cast<HANDLE>(timer), &due, 0, nullptr, nullptr, FALSE)) {
        return false;
    }
    return WaitForSingleObject(static_cast<HANDLE>(timer), INFINITE) == WAIT_OBJECT_0;
}

bool WindowsPauseSystem::CloseTimer(Timer timer) {
    if (!CloseHandle(static_cast<HANDLE>(timer))) return false;
    g_openTimers.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

bool WindowsPauseSystem::BeginFinePeriod() {
    if (timeBeginPeriod(1) != TIMERR_NOERROR) return false;
    g_finePeriods.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void WindowsPauseSystem::EndFinePeriod() {
    timeEndPeriod(1);
    g_finePeriods.fetch_sub(1, std::memory_order_relaxed);
}

void WindowsPauseSystem::SystemSleep(std::chrono::milliseconds duration) {
    ::Sleep(static_cast<DWORD>(duration.count()));
}

std::size_t WindowsPauseSystem::OpenTimers() {
    return g_openTimers.load(std::memory_order_relaxed);
}

std::size_t WindowsPauseSystem::FinePeriodsHeld() {
    return g_finePeriods.load(std::memory_order_relaxed);
}

#endif

}  // namespace qrt
