// DeviceLink's stop over a driver whose call does not return: the first stop gives up after its
// bound, a second one returns at once, and the link thread's end is still seen once it comes.
#include "app/device_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "tests/support/scripted_driver.h"

namespace qrt::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(DeviceLinkStop, ASecondStopReturnsAtOnceAfterOneRanOutOfTime) {
    auto owned = std::make_unique<ScriptedDriver>();
    ScriptedDriver& driver = *owned;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> stuck{false};
    // The first queue-status call hangs until the test lets it go, as a driver call on a device
    // that has gone may.
    driver.SetHook([&](const Call& call) {
        if (call.kind == Call::Kind::GetQueueStatus && !stuck.exchange(true)) released.wait();
    });
    // A firmware release: a demonstration one reaches no device through a driver.
    Release firmware;
    firmware.kind = ReleaseKind::Firmware;
    DeviceLink link({}, firmware, std::move(owned));
    std::string error;
    ASSERT_TRUE(link.Open(&error)) << error;
    USBThread* thread = link.CreateThread();
    thread->SetFreeOnTerminate(true);
    thread->Start();
    const auto patience = Clock::now() + 20s;
    while (!stuck.load() && Clock::now() < patience) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(stuck.load());

    const auto first = Clock::now();
    EXPECT_FALSE(link.Stop(100ms));
    EXPECT_GE(Clock::now() - first, 100ms);
    const auto second = Clock::now();
    EXPECT_FALSE(link.Stop(20s));
    EXPECT_LT(Clock::now() - second, 5s) << "the second stop waited for its bound again";

    // Once the call returns the body ends at the stop, and a later stop says so.
    release.set_value();
    bool ended = false;
    while (!(ended = link.Stop(0ms)) && Clock::now() < patience) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace qrt::test
