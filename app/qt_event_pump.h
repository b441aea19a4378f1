// The event pump of the Qt programs: a waiting loader command keeps the Qt event loop of its
// thread running, and sleeps in it until an event, the link thread's wake-up or the deadline.
#pragma once

#include <chrono>

#include "loader/loader_client.h"

class QThread;

namespace qrt {

class QtEventPump final : public EventPump {
public:
    // Pumps the events of the thread that creates it; Process() must be called on that thread.
    QtEventPump();
    // Handles pending events, then sleeps in the event dispatcher until a new event, a Wake()
    // or maxWait, whichever comes first.
    void Process(std::chrono::milliseconds maxWait) override;
    // Thread-safe: wakes the dispatcher of the pump's thread.
    void Wake() override;

private:
    QThread* m_thread;
};

}  // namespace qrt
