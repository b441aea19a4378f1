// A thread's pauses on Windows, through the seam of the system calls (on every platform): which
// way the pauses are made, and that whatever they took is given back exactly once. In the
// Windows build under Wine the same suite also runs the real calls: a pause lasts, and a thread
// that paused leaves no timer open and no fine period held once it has ended.
#include "base/pause_timer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/pacer.h"

namespace qrt::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAreArray;
using Kind = PauseTimer::Kind;

// Records every call as a row; grants what it is told to grant.
class ScriptedPauses final : public PauseSystem {
public:
    bool timerAvailable = true;
    bool finePeriodAvailable = true;
    // The WaitOnTimer calls that fail, counted from 1.
    std::vector<int> failingWaits;
    std::vector<std::string> rows;

    Timer CreateHighResolutionTimer() override {
        rows.push_back(timerAvailable ? "create" : "create refused");
        return timerAvailable ? &m_timer : nullptr;
    }
    bool WaitOnTimer(Timer timer, std::chrono::milliseconds duration) override {
        const bool fails =
            std::find(failingWaits.begin(), failingWaits.end(), ++m_waits) != failingWaits.end();
        rows.push_back((timer == &m_timer ? "wait " : "wait on a stranger ") +
                       std::to_string(duration.count()) + (fails ? " failed" : ""));
        return !fails;
    }
    bool CloseTimer(Timer timer) override {
        rows.push_back(timer == &m_timer ? "close" : "close a stranger");
        return true;
    }
    bool BeginFinePeriod() override {
        rows.push_back(finePeriodAvailable ? "begin period" : "begin period refused");
        return finePeriodAvailable;
    }
    void EndFinePeriod() override { rows.push_back("end period"); }
    void SystemSleep(std::chrono::milliseconds duration) override {
        rows.push_back("sleep " + std::to_string(duration.count()));
    }

private:
    int m_timer = 0;
    int m_waits = 0;
};

struct Case {
    const char* name;
    bool timer;
    bool finePeriod;
    std::vector<int> failingWaits;
    Kind way;
    // Pauses of 5, 10 and 5 ms, then the thread ends.
    std::vector<std::string> rows;
};

TEST(PauseTimer, TakesOneWayAtTheFirstPauseAndGivesItBackOnceAtTheEnd) {
    const Case cases[] = {
        {"the high-resolution timer",
         true,
         true,
         {},
         Kind::HighResolutionTimer,
         {"create", "wait 5", "wait 10", "wait 5", "close"}},
        {"no such timer: a 1 ms resolution for the thread's life",
         false,
         true,
         {},
         Kind::FinePeriod,
         {"create refused", "begin period", "sleep 5", "sleep 10", "sleep 5", "end period"}},
        {"neither: the system's sleep, nothing to give back",
         false,
         false,
         {},
         Kind::SystemSleep,
         {"create refused", "begin period refused", "sleep 5", "sleep 10", "sleep 5"}},
        {"a timer that fails is closed, and that pause still lasts",
         true,
         true,
         {2},
         Kind::FinePeriod,
         {"create", "wait 5", "wait 10 failed", "close", "begin period", "sleep 10", "sleep 5",
          "end period"}},
        {"a failing timer without a fine period",
         true,
         false,
         {1},
         Kind::SystemSleep,
         {"create", "wait 5 failed", "close", "begin period refused", "sleep 5", "sleep 10",
          "sleep 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPauses system;
        system.timerAvailable = c.timer;
        system.finePeriodAvailable = c.finePeriod;
        system.failingWaits = c.failingWaits;
        {
            PauseTimer pauses(system);
            EXPECT_EQ(pauses.Way(), Kind::NotYet);
            for (const auto pause : {5ms, 10ms, 5ms}) pauses.Sleep(pause);
            EXPECT_EQ(pauses.Way(), c.way);
        }
        EXPECT_THAT(system.rows, ElementsAreArray(c.rows));
    }
}

TEST(PauseTimer, AThreadThatNeverPausesTakesNothing) {
    ScriptedPauses system;
    {
        PauseTimer pauses(system);
        // A pause of nothing returns at once, as std::this_thread::sleep_for does.
        pauses.Sleep(0ms);
        pauses.Sleep(-5ms);
        EXPECT_EQ(pauses.Way(), Kind::NotYet);
    }
    EXPECT_TRUE(system.rows.empty());
}

#if defined(_WIN32)

using Clock = std::chrono::steady_clock;

// The real calls, except that no high-resolution timer can be made: the fallback as a Windows
// older than version 1803 takes it.
class WithoutHighResolution final : public PauseSystem {
public:
    Timer CreateHighResolutionTimer() override { return nullptr; }
    bool WaitOnTimer(Timer timer, std::chrono::milliseconds duration) override {
        return m_real.WaitOnTimer(timer, duration);
    }
    bool CloseTimer(Timer timer) override { return m_real.CloseTimer(timer); }
    bool BeginFinePeriod() override { return m_real.BeginFinePeriod(); }
    void EndFinePeriod() override { m_real.EndFinePeriod(); }
    void SystemSleep(std::chrono::milliseconds duration) override { m_real.SystemSleep(duration); }

private:
    WindowsPauseSystem m_real;
};

// Twenty pauses of 5 ms, timed: a pause cut short (a due time taken as absolute, a wait that
// does not wait) shows as far less; a loaded machine only makes them longer.
Clock::duration TwentyPauses(PauseTimer& pauses) {
    const auto start = Clock::now();
    for (int i = 0; i < 20; ++i) pauses.Sleep(5ms);
    return Clock::now() - start;
}

TEST(WindowsPauses, TheHighResolutionTimerPausesAndIsClosedWithItsThread) {
    const std::size_t timersBefore = WindowsPauseSystem::OpenTimers();
    WindowsPauseSystem system;
    {
        PauseTimer pauses(system);
        const auto took = TwentyPauses(pauses);
        // Windows 10 version 1803 and later make the timer; Wine 8.0 makes it too, taking no
        // notice of the flag (its timers keep Linux's precision anyway).
        EXPECT_EQ(pauses.Way(), Kind::HighResolutionTimer);
        EXPECT_EQ(WindowsPauseSystem::OpenTimers(), timersBefore + 1);
        EXPECT_GE(took, 80ms);
    }
    EXPECT_EQ(WindowsPauseSystem::OpenTimers(), timersBefore);
}

TEST(WindowsPauses, WithoutTheTimerAFinePeriodIsHeldUntilTheEnd) {
    const std::size_t periodsBefore = WindowsPauseSystem::FinePeriodsHeld();
    WithoutHighResolution system;
    {
        PauseTimer pauses(system);
        const auto took = TwentyPauses(pauses);
        EXPECT_EQ(pauses.Way(), Kind::FinePeriod);
        EXPECT_EQ(WindowsPauseSystem::FinePeriodsHeld(), periodsBefore + 1);
        EXPECT_GE(took, 80ms);
    }
    EXPECT_EQ(WindowsPauseSystem::FinePeriodsHeld(), periodsBefore);
}

TEST(WindowsPauses, SystemPacerGivesEachThreadATimerClosedWhenTheThreadEnds) {
    const std::size_t timersBefore = WindowsPauseSystem::OpenTimers();
    const std::size_t periodsBefore = WindowsPauseSystem::FinePeriodsHeld();
    std::vector<Kind> ways(3, Kind::NotYet);
    std::vector<std::thread> threads;
    for (Kind& way : ways) {
        threads.emplace_back([&way] {
            SystemPacer().Sleep(1ms);
            SystemPacer().Sleep(1ms);
            way = SystemPauseKind();
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const Kind way : ways) EXPECT_EQ(way, Kind::HighResolutionTimer);
    // Each thread's timer was closed as it ended.
    EXPECT_EQ(WindowsPauseSystem::OpenTimers(), timersBefore);
    EXPECT_EQ(WindowsPauseSystem::FinePeriodsHeld(), periodsBefore);
}

#endif

}  // namespace
}  // namespace qrt::test
