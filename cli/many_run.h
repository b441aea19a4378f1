// The command line's several-device commands: `list`, `upload --all` and `station`. Each device
// runs its session (start-up and upload) on a worker thread of its own, with its own link
// thread, client and plain pump, since a reply wait blocks its thread; the main thread only
// writes progress, results and the log, fed through one queue.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/interrupts.h"
#include "cli/outcome.h"
#include "loader/release.h"

namespace qrt::cli {

// Where the several-device commands write: standard output and error, whether standard error
// is a terminal (one bar per device, redrawn) or not (lines tagged with the serial number).
struct ManyOutput {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool errIsTerminal = false;
    bool quiet = false;  // -q: no progress, only results and what went wrong
};

// Runs `list`, `upload --all` or `station` as `request` says and returns the exit code.
ExitCode RunMany(const RunRequest& request, const Release& release, Interrupts& interrupts,
                 const ManyOutput& output);

// How often the station looks at the bus for devices that came or went.
inline constexpr std::chrono::milliseconds kStationPoll{100};

}  // namespace qrt::cli
