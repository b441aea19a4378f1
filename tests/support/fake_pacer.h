// Pacers for tests: one that does not really sleep (it records each pause, moves its own
// millisecond tick on by the pause, and can run a hook at each pause so a script advances per
// poll), and one in real time whose start-up pause waits for the link to open the device.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "base/pacer.h"
#include "link/usb_thread.h"
#include "tests/support/call_log.h"

namespace qrt::test {

class FakePacer final : public Pacer {
public:
    // With `log`, every pause is also recorded there, in order with the driver's calls.
    explicit FakePacer(CallLog* log = nullptr) : m_log(log) {}

    // Records the pause, advances the tick, runs the hook (no lock held), then yields the CPU
    // so a link thread on a fake pacer does not starve the thread it races with.
    void Sleep(std::chrono::milliseconds duration) override;
    std::uint32_t TickCount() override;

    void SetTick(std::uint32_t tick);
    // Runs on the sleeping thread at every pause, after the tick has moved.
    void SetHook(std::function<void(std::chrono::milliseconds)> hook);
    std::vector<std::chrono::milliseconds> Sleeps() const;
    std::size_t SleepCount() const;

private:
    CallLog* m_log;
    mutable std::mutex m_mutex;
    std::function<void(std::chrono::milliseconds)> m_hook;
    std::vector<std::chrono::milliseconds> m_sleeps;
    std::uint32_t m_tick = 0;
};

// Real time, except that a pause of `pause` lasts until `link` has the device open (at most a
// loaded machine's while): for tests of what comes after a start-up, not of how soon a link finds
// its device.
class StartWhenOpenPacer final : public Pacer {
public:
    explicit StartWhenOpenPacer(std::chrono::milliseconds pause) : m_pause(pause) {}
    void Sleep(std::chrono::milliseconds duration) override;
    std::uint32_t TickCount() override;
    // Set before start-up; the pacer does not own it.
    const USBThread* link = nullptr;

private:
    const std::chrono::milliseconds m_pause;
};

}  // namespace qrt::test
