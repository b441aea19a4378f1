// The station soak: qrt-loader-cli's station session, run in this process as the program runs
// it, over a bus of simulated devices on which a stand-in for the technician pulls each unit once
// its result is out and plugs the next one into the same port, thousands of times. Every unit must
// be flashed once and end as its port's plan says, and the session's resident memory must stay
// flat: a station that runs all day keeps nothing of the units it is done with.
#pragma once

#include <chrono>
#include <cstdint>

namespace qrt::soak {

struct StationSoakOptions {
    long cycles = 3000;  // units plugged in, in all
    int ports = 48;      // devices on the bus at once
    std::chrono::milliseconds pause{200};
    double runLimitS = 30;  // a unit plugged in this long without its result is a hang
    std::uint64_t seed = 0;
};

// Runs the session until every unit has its result, ends it as Ctrl+C does, prints the counts and
// the resident memory along the way, and returns 0 only when every unit ended as expected and the
// memory stayed flat (judged only in a build without a sanitizer, whose own bookkeeping grows).
// As the command line's main, it must be called before any other thread exists: it installs the
// interrupts' thread and Qt Core's application object (`program` is its name).
int RunStationSoak(const StationSoakOptions& options, char* program);

}  // namespace qrt::soak
