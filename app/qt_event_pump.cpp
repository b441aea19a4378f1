// The Qt event pump: processEvents(WaitForMoreEvents) bounded by a precise single-shot timer.
#include "app/qt_event_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace qrt {

QtEventPump::QtEventPump() : m_thread(QThread::currentThread()) {}

void QtEventPump::Process(std::chrono::milliseconds maxWait) {
    // The timer only has to end the dispatcher's sleep at the deadline; a precise one keeps
    // Qt from moving it by up to 5 % as coarse timers may.
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(maxWait.count(), 0,
                                                               std::numeric_limits<int>::max());
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.start(static_cast<int>(ms));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtEventPump::Wake() {
    // wakeUp() is the dispatcher's thread-safe entry; a wake-up before Process() makes the
    // next sleep end at once.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(m_thread)) {
        dispatcher->wakeUp();
    }
}

}  // namespace qrt
