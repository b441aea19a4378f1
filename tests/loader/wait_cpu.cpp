// Measures the processor time the window's thread spends while ReadVers waits its full time-out
// for a device that never answers: the wait should sleep in its pump, not spin.
//
// Usage: loader_wait_cpu   (prints one line per pump)
#include <time.h>

#include <chrono>
#include <cstdio>

#include "tests/loader/loader_doubles.h"
#if defined(QRT_WITH_QT)
#include <QCoreApplication>

#include "loader/qt_event_pump.h"
#endif

namespace {

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void Measure(const char* name, qrt::EventPump& pump) {
    qrt::test::IdleDriver driver;
    qrt::USBThread mailbox(driver);  // never started: nobody writes the request or answers
    qrt::test::TestClient client(qrt::SystemPacer(), pump);
    client.Link = &mailbox;
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuMs();
    const std::uint32_t result = client.ReadVers();
    const double cpu = ThreadCpuMs() - cpuStart;
    const std::chrono::duration<double, std::milli> wall =
        std::chrono::steady_clock::now() - wallStart;
    std::printf("%-12s ReadVers=%s  wall %.1f ms  thread CPU %.3f ms\n", name,
                result ? "true" : "false", wall.count(), cpu);
}

}  // namespace

int main(int argc, char** argv) {
    qrt::PlainPump plain;
    Measure("PlainPump", plain);
#if defined(QRT_WITH_QT)
    QCoreApplication app(argc, argv);
    qrt::QtEventPump qt;
    Measure("QtEventPump", qt);
#else
    (void)argc;
    (void)argv;
#endif
    return 0;
}
