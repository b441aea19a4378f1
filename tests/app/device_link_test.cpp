// DeviceLink's stop over a driver whose call does not return: the first stop gives up after its
// bound, a second one returns at once, and the link thread's end is still seen once it comes;
// the end of a run says so.
// How a link without a serial number picks its device: the verdict from a listing, and the link
// thread over simulated buses and over a driver that cannot list.
#include "app/device_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "sim/sim_bus.h"
#include "sim/sim_device.h"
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

TEST(DeviceLinkStop, TheEndOfARunSaysALinkThreadThatDidNotEnd) {
    auto owned = std::make_unique<ScriptedDriver>();
    ScriptedDriver& driver = *owned;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> stuck{false};
    driver.SetHook([&](const Call& call) {
        if (call.kind == Call::Kind::GetQueueStatus && !stuck.exchange(true)) released.wait();
    });
    Release firmware;
    firmware.kind = ReleaseKind::Firmware;
    DeviceLink link({}, firmware, std::move(owned));
    std::string error;
    ASSERT_TRUE(link.Open(&error)) << error;
    link.CreateThread()->Start();
    const auto patience = Clock::now() + 20s;
    while (!stuck.load() && Clock::now() < patience) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(stuck.load());

    const LinkFinish finish = link.Finish(100ms);
    EXPECT_FALSE(finish.stopped);
    ASSERT_EQ(finish.warnings.size(), 1u);
    EXPECT_EQ(finish.warnings[0].Written(), "The link thread did not end within 100 ms.");
    EXPECT_TRUE(finish.traceComplete);  // none was asked for
    EXPECT_TRUE(finish.outputProblem.Empty());
    release.set_value();
    while (!link.Stop(0ms) && Clock::now() < patience) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(link.Finish().stopped);
    EXPECT_TRUE(link.Finish().warnings.empty());
}

FtDeviceInfo Qrt(const char* serial, bool mayOpen = true) {
    return {.serialNumber = serial,
            .description = kDeviceDescription,
            .location = "0x1",
            .mayOpen = mayOpen};
}
FtDeviceInfo Other(const char* serial) {
    return {.serialNumber = serial, .description = "FT232R USB UART", .location = "0x2"};
}

TEST(PickDevice, OnlyTheOneAttachedOrTheFirstNamed) {
    struct Row {
        const char* name;
        DevicePick pick;
        std::uint32_t count;
        FtStatus listed;
        std::vector<FtDeviceInfo> devices;
        bool open;
        const char* device;  // the serial number the verdict names, "" for none
        std::size_t several;
        std::uint32_t unlisted;
    };
    const Row rows[] = {
        {"first_lists_nothing", DevicePick::First, 2, kFtOk, {Qrt("A"), Qrt("B")}, true, "", 0, 0},
        {"only_one", DevicePick::Only, 1, kFtOk, {Qrt("A")}, true, "A", 0, 0},
        {"only_one_beside_another_chip",
         DevicePick::Only,
         2,
         kFtOk,
         {Other("X"), Qrt("A")},
         true,
         "A",
         0,
         0},
        {"only_of_two", DevicePick::Only, 2, kFtOk, {Qrt("A"), Qrt("B")}, false, "", 2, 0},
        {"only_of_two_one_in_use",
         DevicePick::Only,
         2,
         kFtOk,
         {Qrt("A", false), Qrt("B")},
         false,
         "",
         2,
         0},
        {"only_none_listed", DevicePick::Only, 1, kFtOk, {}, true, "", 0, 0},
        {"only_one_counted_unlisted", DevicePick::Only, 1, kFtNotSupported, {}, true, "", 0, 0},
        {"only_two_counted_unlisted", DevicePick::Only, 2, kFtNotSupported, {}, false, "", 0, 2},
        {"named_first_free",
         DevicePick::FirstNamed,
         2,
         kFtOk,
         {Qrt("A", false), Qrt("B")},
         true,
         "B",
         0,
         0},
        {"named_of_two_unlisted", DevicePick::FirstNamed, 2, kFtNotSupported, {}, true, "", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PickVerdict verdict = PickDevice(row.pick, row.count, row.listed, row.devices);
        EXPECT_EQ(verdict.open, row.open);
        EXPECT_EQ(verdict.device ? verdict.device->serialNumber : "", row.device);
        EXPECT_EQ(verdict.several.size(), row.several);
        EXPECT_EQ(verdict.unlisted, row.unlisted);
    }
}

Release FirmwareRelease() {
    Release firmware;
    firmware.kind = ReleaseKind::Firmware;
    return firmware;
}

// Runs the link thread of `link` until `done` holds (or a generous bound passes).
bool RunLinkUntil(DeviceLink& link, const std::function<bool()>& done) {
    USBThread* thread = link.CreateThread();
    thread->Start();
    const auto patience = Clock::now() + 20s;
    while (!done() && Clock::now() < patience) std::this_thread::sleep_for(1ms);
    const bool met = done();
    EXPECT_TRUE(link.Stop(5s));
    return met;
}

TEST(PickDevice, TheLinkOpensNoneOfSeveralAndTheOneAlone) {
    const Release release = FirmwareRelease();
    LinkOptions options;
    options.simulate = true;
    options.pick = DevicePick::Only;
    sim::BusDevice a, b;
    a.serialNumber = "A";
    b.serialNumber = "B";
    options.simDevices = {a, b};
    DeviceLink several(options, release);
    std::string error;
    ASSERT_TRUE(several.Open(&error)) << error;
    // Asked again at every look, and refused each time: nothing is opened.
    EXPECT_TRUE(RunLinkUntil(several, [&] { return several.LastPick().several.size() == 2; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(several.LastPick().open);
    for (std::size_t i = 0; i < several.Bus()->Size(); ++i) {
        EXPECT_EQ(several.Bus()->Device(i).Opens(), 0) << i;
    }

    // The same pick with one of them: it is opened, and named once it is open.
    options.simDevices = {a};
    DeviceLink one(options, release);
    ASSERT_TRUE(one.Open(&error)) << error;
    EXPECT_TRUE(RunLinkUntil(one, [&] { return one.LastPick().device.has_value(); }));
    EXPECT_EQ(one.Bus()->Device(0).Opens(), 1);
    EXPECT_EQ(one.LastPick().device->serialNumber, "A");
}

TEST(PickDevice, ADriverThatCannotListOpensOnlyWhileItCountsOne) {
    const Release release = FirmwareRelease();
    for (const std::uint32_t attached : {2u, 1u}) {
        SCOPED_TRACE(attached);
        auto owned = std::make_unique<ScriptedDriver>();
        ScriptedDriver& driver = *owned;
        driver.SetAttached(attached);
        LinkOptions options;
        options.pick = DevicePick::Only;
        DeviceLink link(options, release, std::move(owned));
        std::string error;
        ASSERT_TRUE(link.Open(&error)) << error;
        if (attached > 1) {
            EXPECT_TRUE(
                RunLinkUntil(link, [&] { return driver.CountOf(Call::Kind::ListDevices) >= 5; }));
            EXPECT_EQ(driver.CountOf(Call::Kind::OpenEx), 0u);
            EXPECT_EQ(link.LastPick().unlisted, 2u);
        } else {
            // One counted: the link's calls are those of a link that never asks.
            EXPECT_TRUE(RunLinkUntil(
                link, [&] { return driver.CountOf(Call::Kind::GetQueueStatus) >= 1; }));
            const std::vector<std::string> rows = driver.Log().Rows();
            ASSERT_GE(rows.size(), 4u);
            EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 4),
                      (std::vector<std::string>{"list 1", "open", "timeouts 100 100", "reset"}));
        }
    }
}

}  // namespace
}  // namespace qrt::test
