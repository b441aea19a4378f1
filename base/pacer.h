// The clock and sleep seam: every fixed pause of the link and the window, and the millisecond
// tick the reply wait measures on, go through one small interface so tests can replace time.
#pragma once

#include <chrono>
#include <cstdint>

namespace qrt {

class Pacer {
public:
    virtual ~Pacer() = default;
    // Blocks the calling thread for about `duration`.
    virtual void Sleep(std::chrono::milliseconds duration) = 0;
    // A 32-bit millisecond counter that wraps modulo 2^32 (the system's tick count).
    virtual std::uint32_t TickCount() = 0;
};

// Real time: the steady clock, truncated to 32 bits, and pauses by std::this_thread::sleep_for;
// on Windows by a high-resolution timer of the pausing thread's own (pause_timer.h), as its sleep
// would last until the system timer's next 15.625 ms tick. Any thread may use it.
Pacer& SystemPacer();

}  // namespace qrt
