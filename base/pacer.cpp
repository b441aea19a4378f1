// Real time for the link's pauses and the reply wait's millisecond tick.
#include "base/pacer.h"

#include <thread>

#include "base/pause_timer.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace qrt {

namespace {

#if defined(_WIN32)
// Never destroyed: a thread that ends while the process exits still gives its timer back here.
WindowsPauseSystem& Pauses() {
    static auto* system = new WindowsPauseSystem();
    return *system;
}

void WINAPI ThreadEnded(void* pauses) { delete static_cast<PauseTimer*>(pauses); }

// Each thread's own pauses (a waitable timer serves one waiting thread at a time), made at its
// first pause and kept in a fiber-local slot, whose callback Windows runs as the thread ends:
// that closes the timer. Not a thread_local: mingw-w64's runs a thread_local's destructor after
// the variable's storage has been freed. The slot is never freed, since freeing it would end the
// pauses of threads still running; what the program's last threads hold the system takes back
// with the process.
PauseTimer* ThisThreadsPauses(bool make) {
    static const DWORD slot = FlsAlloc(ThreadEnded);
    if (slot == FLS_OUT_OF_INDEXES) return nullptr;
    auto* pauses = static_cast<PauseTimer*>(FlsGetValue(slot));
    if (!pauses && make) {
        pauses = new PauseTimer(Pauses());
        if (!FlsSetValue(slot, pauses)) {
            delete pauses;
            return nullptr;
        }
    }
    return pauses;
}
#endif

class RealPacer final : public Pacer {
public:
    void Sleep(std::chrono::milliseconds duration) override {
#if defined(_WIN32)
        // Sleep (and std::this_thread::sleep_for, which ends in it) would wake at the system
        // timer's next tick: 15.625 ms for a 5 ms pause unless the process asks otherwise.
        if (PauseTimer* pauses = ThisThreadsPauses(true)) {
            pauses->Sleep(duration);
            return;
        }
#endif
        std::this_thread::sleep_for(duration);
    }
    std::uint32_t TickCount() override {
        using namespace std::chrono;
        auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
    }
};

}  // namespace

Pacer& SystemPacer() {
    static RealPacer pacer;
    return pacer;
}

PauseTimer::Kind SystemPauseKind() {
#if defined(_WIN32)
    const PauseTimer* pauses = ThisThreadsPauses(false);
    return pauses ? pauses->Way() : PauseTimer::Kind::NotYet;
#else
    return PauseTimer::Kind::SystemSleep;
#endif
}

}  // namespace qrt
