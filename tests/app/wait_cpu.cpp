// Measures the processor time the window's thread spends while ReadVers waits its full time-out
// for a device that never answers: the wait should sleep in its pump, not spin.
//
// Two set-ups: a mailbox whose link thread never runs (nobody takes the request or answers), and
// a started link thread serving the simulated device with the "silence" fault (the request goes
// out and wakes the wait once; no reply follows).
//
// Usage: app_wait_cpu   (prints one line per set-up and pump)
#include <time.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/qt_event_pump.h"
#include "sim/sim_device.h"
#include "tests/loader/loader_doubles.h"

namespace {

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void Measure(const char* name, qrt::EventPump& pump, bool startedLink) {
    qrt::test::IdleDriver idle;
    qrt::sim::SimDevice silent(*qrt::sim::FaultPlan::Parse("silence", nullptr));
    qrt::USBThread link(startedLink ? static_cast<qrt::FtDriver&>(silent) : idle);
    qrt::test::TestClient client(qrt::SystemPacer(), pump);
    client.AttachLink(&link);
    if (startedLink) {
        link.Start();
        while (link.Connected.load() == qrt::kFalse) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuMs();
    const std::uint32_t result = client.ReadVers();
    const double cpu = ThreadCpuMs() - cpuStart;
    const std::chrono::duration<double, std::milli> wall =
        std::chrono::steady_clock::now() - wallStart;
    std::printf("%-12s %-22s ReadVers=%s  wall %.1f ms  thread CPU %.3f ms\n", name,
                startedLink ? "link, silent device" : "mailbox only", result ? "true" : "false",
                wall.count(), cpu);
}

}  // namespace

int main(int argc, char** argv) {
    qrt::PlainPump plain;
    Measure("PlainPump", plain, false);
    Measure("PlainPump", plain, true);
    QCoreApplication app(argc, argv);
    qrt::QtEventPump qt;
    Measure("QtEventPump", qt, false);
    Measure("QtEventPump", qt, true);
    return 0;
}
