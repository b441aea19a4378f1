// The fake pacer; see fake_pacer.h.
#include "tests/support/fake_pacer.h"

#include <thread>

namespace qrt::test {

void FakePacer::Sleep(std::chrono::milliseconds duration) {
    std::function<void(std::chrono::milliseconds)> hook;
    {
        std::lock_guard lock(m_mutex);
        m_sleeps.push_back(duration);
        m_tick += static_cast<std::uint32_t>(duration.count());
        hook = m_hook;
        // Logged under the pacer's lock so pauses keep their order in the shared log.
        if (m_log) {
            Call call;
            call.kind = Call::Kind::Sleep;
            call.a = static_cast<std::uint32_t>(duration.count());
            m_log->Add(std::move(call));
        }
    }
    if (hook) hook(duration);
    std::this_thread::yield();
}

std::uint32_t FakePacer::TickCount() {
    std::lock_guard lock(m_mutex);
    return m_tick;
}

void FakePacer::SetTick(std::uint32_t tick) {
    std::lock_guard lock(m_mutex);
    m_tick = tick;
}

void FakePacer::SetHook(std::function<void(std::chrono::milliseconds)> hook) {
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

std::vector<std::chrono::milliseconds> FakePacer::Sleeps() const {
    std::lock_guard lock(m_mutex);
    return m_sleeps;
}

std::size_t FakePacer::SleepCount() const {
    std::lock_guard lock(m_mutex);
    return m_sleeps.size();
}

void StartWhenOpenPacer::Sleep(std::chrono::milliseconds duration) {
    if (duration == m_pause && link) {
        PollUntil([this] { return link->Connected.load(std::memory_order_acquire) != kFalse; });
        return;
    }
    SystemPacer().Sleep(duration);
}

std::uint32_t StartWhenOpenPacer::TickCount() { return SystemPacer().TickCount(); }

}  // namespace qrt::test
