// Interrupts of the command line: SIGINT, SIGTERM and SIGHUP (a closed terminal or SSH session)
// are taken by a thread of their own instead of a signal handler, so an interrupt only raises a
// flag and wakes the flow, which then stops where it is; the program writes its trace and its
// last words (the JSON result too) as after any other end. When the program has not ended
// within a bound after the interrupt, or a second interrupt comes, that thread writes the
// sentence the program last left for this case and ends the process with exit code 130. On
// Windows the console's control handler takes the same part: Ctrl+C, Ctrl+Break and a closed
// console raise the same flag and end the same way.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace qrt::cli {

class Interrupts {
public:
    // How long the program gets to stop by itself after an interrupt.
    static constexpr std::chrono::milliseconds kBound{5000};

    // Blocks the three signals in the calling thread, and so in every thread made after it, and
    // starts the thread that waits for them. Call first thing in main, before any other thread
    // exists. The object lives until the process ends, and there is one per process, as signals
    // are: sessions side by side all take its one flag as their stop flag.
    static Interrupts& Install();

    // Raised (release) by the signal thread at the first interrupt.
    const std::atomic<bool>& Flag() const { return m_flag; }
    bool Raised() const { return m_flag.load(std::memory_order_acquire); }
    // For a program that finishes its running work after the first interrupt (the station):
    // set before the first interrupt, the bound does not start with it. A second interrupt
    // then raises Second() and wakes the program, and only from there does the bound run (a
    // third interrupt ends the process at once).
    void SetPatient(bool patient) { m_patient.store(patient, std::memory_order_release); }
    bool Patient() const { return m_patient.load(std::memory_order_acquire); }
    const std::atomic<bool>& Second() const { return m_second; }
    // Runs on the signal thread right after the flag is raised: wakes the waiting flow.
    void SetWake(std::function<void()> wake);
    // What the last words say if the program has to be ended without finishing: the device's
    // state, as one sentence. Kept up to date by the program as its flow goes on.
    void SetFallback(std::string sentence);

    // What the interrupt sources do: the first interrupt raises the flag and wakes the flow; a
    // patient program's second raises Second() and wakes it; at the bound's end, or at the
    // interrupt after those, the last words and exit code 130.
    void Raise();
    void RaiseSecond();
    void GiveUp();

private:
    Interrupts() = default;
    void Run();

    std::atomic<bool> m_flag{false};
    std::atomic<bool> m_second{false};
    std::atomic<bool> m_patient{false};
};

}  // namespace qrt::cli
