// The Qt event pump under a QCoreApplication (no display): it sleeps in the event loop until a
// wake-up, an event or its deadline.
#include "app/qt_event_pump.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <atomic>
#include <chrono>
#include <thread>

namespace qrt {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The tests measure how long Process() sleeps, so whatever is already pending (the
// application's start-up leaves the dispatcher one ready source) is handled first.
class QtEventPumpTest : public ::testing::Test {
protected:
    void SetUp() override { QCoreApplication::processEvents(); }
    QtEventPump pump;
};

TEST_F(QtEventPumpTest, AWakeFromAnotherThreadEndsProcessEarly) {
    std::atomic<bool> woken{false};
    std::thread waker([&] {
        std::this_thread::sleep_for(50ms);
        woken = true;
        pump.Wake();
    });
    const auto start = Clock::now();
    pump.Process(1000ms);
    const auto took = Clock::now() - start;
    const bool wokenWhenReturned = woken.load();
    waker.join();
    EXPECT_TRUE(wokenWhenReturned);
    EXPECT_LT(took, 900ms);
}

TEST_F(QtEventPumpTest, AWakeBeforeProcessIsNotLost) {
    pump.Wake();
    const auto start = Clock::now();
    pump.Process(1000ms);
    EXPECT_LT(Clock::now() - start, 900ms);
}

TEST_F(QtEventPumpTest, ProcessReturnsByMaxWaitWhenNothingHappens) {
    const auto start = Clock::now();
    pump.Process(100ms);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 90ms);
    EXPECT_LT(took, 5s);
}

class Receiver : public QObject {
public:
    int delivered = 0;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            ++delivered;
            return true;
        }
        return QObject::event(e);
    }
};

TEST_F(QtEventPumpTest, APostedEventIsDelivered) {
    Receiver receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    const auto start = Clock::now();
    pump.Process(1000ms);
    EXPECT_EQ(receiver.delivered, 1);
    EXPECT_LT(Clock::now() - start, 900ms);

    // Posted from another thread while the pump sleeps.
    std::thread poster([&] {
        std::this_thread::sleep_for(50ms);
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    });
    const auto again = Clock::now();
    while (receiver.delivered < 2 && Clock::now() - again < 5s) pump.Process(1000ms);
    poster.join();
    EXPECT_EQ(receiver.delivered, 2);
    EXPECT_LT(Clock::now() - again, 900ms);
}

}  // namespace
}  // namespace qrt
