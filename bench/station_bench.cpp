// The station window with many simulated devices uploading at once: the GUI thread's processor
// time against the run's wall time, and how long an input event waits for the GUI thread while
// every tile updates. The devices are the in-process simulated ones with their chip's latency
// timer, so each upload takes as long as on the bench. Prints one key=value line for bench/run.
//   qrt-bench-station [--devices N] [-platform xcb|offscreen]
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/device_link.h"
#include "loader/release.h"
#include "sim/sim_bus.h"
#include "ui/station_window.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// How often an input event is posted while the uploads run.
constexpr std::chrono::milliseconds kInputPeriod{20};

// The calling thread's processor time.
Ms ThreadCpu() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return Ms(static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6);
}

// A key press posted to the window, as the platform posts real input: the time it waited in the
// GUI thread's queue is measured when it arrives.
class InputProbe final : public QObject {
public:
    void Post(QObject* target) {
        m_posted.push_back(Clock::now());
        QCoreApplication::postEvent(target,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier));
    }
    std::vector<double> waits;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && !m_posted.empty()) {
            waits.push_back(Ms(Clock::now() - m_posted.front()).count());
            m_posted.erase(m_posted.begin());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::vector<Clock::time_point> m_posted;
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int devices = 32;
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf("--devices");
    if (at >= 0 && at + 1 < arguments.size()) devices = arguments[at + 1].toInt();

    const qrt::Release& release = qrt::CarriedRelease();
    qrt::LinkOptions options;
    options.simulate = true;
    for (int i = 1; i <= devices; ++i) {
        std::string why;
        char serial[16];
        std::snprintf(serial, sizeof serial, "QRT%05d", i);
        options.simDevices.push_back(*qrt::sim::ParseBusDevice(serial, &why));
    }
    qrt::StationWindow window(release, options);
    std::string usage;
    if (!window.Open(&usage)) {
        std::fprintf(stderr, "qrt-bench-station: %s\n", usage.c_str());
        return 2;
    }
    window.resize(8 * (qrt::StationTile::kWidth + 10) + 40, 4 * qrt::StationTile::kHeight + 200);
    window.show();

    InputProbe probe;
    window.installEventFilter(&probe);
    QTimer input;
    QObject::connect(&input, &QTimer::timeout, [&] { probe.Post(&window); });

    const auto start = Clock::now();
    // Both are taken on the GUI thread when the first upload has started.
    Ms cpuStart = ThreadCpu();
    std::optional<Clock::time_point> firstStart;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (!firstStart && window.Running() > 0) {
            firstStart = Clock::now();
            cpuStart = ThreadCpu();
            input.start(kInputPeriod);
        }
        const bool done = window.Ended() == static_cast<std::size_t>(devices);
        if (done || Clock::now() - start > std::chrono::minutes(2)) QCoreApplication::quit();
    });
    check.start(50);
    window.Begin();
    QApplication::exec();
    const Ms cpu = ThreadCpu() - cpuStart;
    const Ms wall = Clock::now() - (firstStart ? *firstStart : start);

    std::printf(
        "station devices=%d ended=%zu failed=%zu wall_ms=%.0f gui_cpu_ms=%.0f gui_cpu_pct=%.2f "
        "inputs=%zu input_p50_ms=%.2f input_p99_ms=%.2f input_max_ms=%.2f\n",
        devices, window.Ended(), window.Failed(), wall.count(), cpu.count(),
        100.0 * cpu.count() / wall.count(), probe.waits.size(), Percentile(probe.waits, 0.5),
        Percentile(probe.waits, 0.99), Percentile(probe.waits, 1.0));
    return window.Ended() == static_cast<std::size_t>(devices) ? 0 : 1;
}
