// Several uploads at once through the pool, over a bus of simulated devices in this process with
// a small image: each unit's events in its flow's order with its end last, the ends counted and let
// go, each unit's log line written before its end is reported (and a lost one counted), the wake
// a window drains the queue on, and a stop that ends every running flow.
#include "app/upload_pool.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app/device_listing.h"
#include "loader/loader_client.h"
#include "sim/sim_bus.h"
#include "sim/sim_device.h"
#include "tests/support/image_blobs.h"
#include "tests/support/test_helpers.h"

namespace qrt {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = PoolEvent::Kind;

constexpr std::chrono::milliseconds kPause{200};

class UploadPoolTest : public ::testing::Test {
protected:
    UploadPoolTest()
        : m_image(std::vector<std::uint8_t>(3 * protocol::kBlockSize, 0x3C)),
          m_release{.resources = m_image.Resources(),
                    .versionMajor = 2,
                    .versionMinor = 10,
                    .loader = sim::SimDevice::kDefaultLoader} {}

    // The devices ("A", "B=noreply-block:1") on one bus, and the listing every unit's link
    // shares it through.
    void Attach(const std::vector<std::string>& devices) {
        LinkOptions options;
        options.simulate = true;
        for (const std::string& text : devices) {
            std::string why;
            options.simDevices.push_back(*sim::ParseBusDevice(text, &why));
        }
        DeviceListing::Problem problem;
        listing = DeviceListing::Open(options, m_release, &problem);
        ASSERT_TRUE(listing) << problem.usage;
    }

    // Takes events until every unit has ended (or a generous bound has passed).
    std::vector<PoolEvent> TakeAll(UploadPool& pool) {
        std::vector<PoolEvent> events;
        const auto patience = Clock::now() + 30s;
        while (pool.Running() > 0 && Clock::now() < patience) {
            for (PoolEvent& event : pool.Take(Clock::now() + 1s))
                events.push_back(std::move(event));
        }
        EXPECT_EQ(pool.Running(), 0u);
        return events;
    }

    void StartEvery(UploadPool& pool) {
        for (const FtDeviceInfo& device : listing->List()) pool.Start(device, listing->Options());
    }

    test::ImageBlobs m_image;
    const Release m_release;
    std::unique_ptr<DeviceListing> listing;
};

TEST_F(UploadPoolTest, EachUnitsEventsComeInItsFlowsOrderWithItsEndLast) {
    Attach({"A", "B=noreply-block:1", "C=badcheck"});
    const std::atomic<bool> stop{false};
    UploadPool pool(m_release, kPause, stop);
    StartEvery(pool);
    EXPECT_EQ(pool.Running(), 3u);
    const std::vector<PoolEvent> events = TakeAll(pool);

    std::map<std::size_t, std::vector<Kind>> kinds;
    std::map<std::size_t, const UnitResult*> ends;
    for (const PoolEvent& event : events) {
        EXPECT_EQ(ends.count(event.unit), 0u) << "an event after the unit's end";
        kinds[event.unit].push_back(event.kind);
        if (event.kind == Kind::Done) {
            ASSERT_TRUE(event.result);
            ends[event.unit] = event.result.get();
        }
    }
    ASSERT_EQ(ends.size(), 3u);
    const std::vector<Kind> upload{Kind::Versions, Kind::Blocks, Kind::Block,    Kind::Block,
                                   Kind::Block,    Kind::Status, Kind::Versions, Kind::Done};
    EXPECT_EQ(kinds[0], upload);
    EXPECT_EQ(kinds[1], (std::vector<Kind>{Kind::Versions, Kind::Blocks, Kind::Block, Kind::Message,
                                           Kind::Message, Kind::Done}));
    EXPECT_EQ(kinds[2].back(), Kind::Done);
    EXPECT_EQ(ends[0]->serial, "A");
    EXPECT_EQ(ends[0]->location, "0x1");
    EXPECT_EQ(ends[0]->outcome.code, ExitCode::Success);
    EXPECT_EQ(ends[1]->outcome.code, ExitCode::BlockNotAcknowledged);
    EXPECT_EQ(ends[1]->run.facts.failedBlock, 1);
    EXPECT_EQ(ends[2]->outcome.code, ExitCode::CheckMismatch);
    EXPECT_FALSE(ends[0]->logged.has_value());  // no log
    EXPECT_EQ(pool.Counted().ended, 3u);
    EXPECT_EQ(pool.Counted().failed, 2u);
}

TEST_F(UploadPoolTest, AUnitsLogLineIsWrittenBeforeItsEndIsReported) {
    Attach({"L1", "L2=noreply-block:0"});
    const std::string path = ::testing::TempDir() + "upload_pool_log.jsonl";
    std::remove(path.c_str());
    UploadLog log;
    std::string why;
    ASSERT_TRUE(log.Open(path, &why)) << why;
    const std::atomic<bool> stop{false};
    UploadPool pool(m_release, kPause, stop, &log);
    StartEvery(pool);
    std::set<std::string> ended;
    const auto patience = Clock::now() + 30s;
    while (pool.Running() > 0 && Clock::now() < patience) {
        for (const PoolEvent& event : pool.Take(Clock::now() + 1s)) {
            if (event.kind != Kind::Done) continue;
            ASSERT_TRUE(event.result->logged.has_value());
            EXPECT_TRUE(*event.result->logged);
            ended.insert(event.result->serial);
            // Every unit reported done so far has its line.
            std::set<std::string> logged;
            for (const std::string& line : test::FileLines(path)) {
                for (const char* serial : {"L1", "L2"}) {
                    if (line.find(std::string("\"serial\":\"") + serial + "\"") !=
                        std::string::npos) {
                        logged.insert(serial);
                    }
                }
            }
            for (const std::string& serial : ended) EXPECT_EQ(logged.count(serial), 1u) << serial;
        }
    }
    EXPECT_EQ(ended, (std::set<std::string>{"L1", "L2"}));
    EXPECT_TRUE(pool.Counted().unlogged.empty());

    // A log that takes no line: each unit's end says so, and the totals name them.
    UploadLog full;
    ASSERT_TRUE(full.Open("/dev/full", &why)) << why;
    UploadPool lost(m_release, kPause, stop, &full);
    StartEvery(lost);
    for (const PoolEvent& event : TakeAll(lost)) {
        if (event.kind != Kind::Done) continue;
        EXPECT_FALSE(event.result->logged.value_or(true));
        EXPECT_NE(event.result->logProblem.Written().find("No space left on device"),
                  std::string::npos);
    }
    std::vector<std::string> unlogged = lost.Counted().unlogged;
    std::sort(unlogged.begin(), unlogged.end());
    EXPECT_EQ(unlogged, (std::vector<std::string>{"L1", "L2"}));
    EXPECT_FALSE(lost.Counted().logProblem.Empty());
}

TEST_F(UploadPoolTest, AWindowIsWokenOnAWorkersThreadAndDrainsWithoutWaiting) {
    Attach({"W1", "W2"});
    const std::atomic<bool> stop{false};
    UploadPool pool(m_release, kPause, stop);
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    std::set<std::thread::id> threads;
    pool.SetWake([&] {
        std::lock_guard lock(mutex);
        ++wakes;
        threads.insert(std::this_thread::get_id());
        woken.notify_one();
    });
    StartEvery(pool);
    // As a window does: sleep until woken, then take what is there without waiting.
    std::size_t done = 0;
    const auto patience = Clock::now() + 30s;
    while (done < 2 && Clock::now() < patience) {
        {
            std::unique_lock lock(mutex);
            woken.wait_until(lock, Clock::now() + 1s, [&] { return wakes > 0; });
            wakes = 0;
        }
        for (const PoolEvent& event : pool.Take(Clock::time_point::min())) {
            done += event.kind == Kind::Done ? 1 : 0;
        }
    }
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(pool.Running(), 0u);
    EXPECT_FALSE(threads.empty());
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST_F(UploadPoolTest, AStopEndsEveryRunningFlowWhereItIs) {
    // Devices that never answer: their flows wait for replies until they are stopped.
    Attach({"S1=silence", "S2=silence"});
    std::atomic<bool> stop{false};
    UploadPool pool(m_release, kPause, stop);
    StartEvery(pool);
    std::this_thread::sleep_for(kPause + 50ms);
    stop.store(true, std::memory_order_release);
    pool.WakeAll();
    for (const PoolEvent& event : TakeAll(pool)) {
        if (event.kind != Kind::Done) continue;
        EXPECT_TRUE(event.result->run.facts.interrupted);
        EXPECT_EQ(event.result->outcome.code, ExitCode::Interrupted);
    }
    EXPECT_EQ(pool.Counted().ended, 2u);
    for (const char* serial : {"S1", "S2"}) {
        const sim::SimDevice* device = listing->Options().simBus->Find(serial);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->Restarts(), 0) << serial;
    }
}

// A close that does not return until the test lets it, as FTDI's library's can take half a
// second: every unit's end is reported with its restart out while its device is still being
// closed, and the pool's destruction waits until every device is closed, each once.
TEST_F(UploadPoolTest, AUnitsEndIsReportedBeforeItsDeviceIsClosedAndEveryDeviceIsClosed) {
    Attach({"C1", "C2", "C3"});
    std::promise<void> letGo;
    const std::shared_future<void> closesMayEnd = letGo.get_future().share();
    std::atomic<int> closing{0};
    for (const char* serial : {"C1", "C2", "C3"}) {
        listing->Options().simBus->Find(serial)->SetCloseHook([&] {
            ++closing;
            closesMayEnd.wait();
        });
    }
    const std::atomic<bool> stop{false};
    {
        UploadPool pool(m_release, kPause, stop);
        StartEvery(pool);
        for (const PoolEvent& event : TakeAll(pool)) {
            if (event.kind != Kind::Done) continue;
            const RunFacts& facts = event.result->run.facts;
            EXPECT_EQ(event.result->outcome.code, ExitCode::Success) << event.result->serial;
            EXPECT_TRUE(facts.restartWritten) << event.result->serial;
            EXPECT_TRUE(event.result->run.warnings.empty()) << event.result->serial;
        }
        EXPECT_EQ(pool.Counted().ended, 3u);
        EXPECT_EQ(pool.Closing(), 3u);
        for (const char* serial : {"C1", "C2", "C3"}) {
            const sim::SimDevice* device = listing->Options().simBus->Find(serial);
            EXPECT_TRUE(device->IsOpen()) << serial;
            EXPECT_EQ(device->Closes(), 0) << serial;
            EXPECT_EQ(device->Restarts(), 1) << serial;
        }
        letGo.set_value();
    }
    EXPECT_EQ(closing.load(), 3);
    for (const char* serial : {"C1", "C2", "C3"}) {
        const sim::SimDevice* device = listing->Options().simBus->Find(serial);
        EXPECT_FALSE(device->IsOpen()) << serial;
        EXPECT_EQ(device->Opens(), 1) << serial;
        EXPECT_EQ(device->Closes(), 1) << serial;
    }
}

// Block events come every few milliseconds a unit: they wake the owner only once the oldest of
// them has waited the progress interval, every other event at once. A window that drains on its
// wake still sees the progress move during the blocks, in far fewer wakes than there are blocks.
TEST_F(UploadPoolTest, BlockEventsWakeTheOwnerAtMostOnceAProgressInterval) {
    // Enough blocks for the link's own pauses (at least 5 ms an exchange) to last many intervals.
    test::ImageBlobs image(std::vector<std::uint8_t>(120 * protocol::kBlockSize, 0x5A));
    Release release = m_release;
    release.resources = image.Resources();
    Attach({"P1", "P2"});
    constexpr std::chrono::milliseconds kInterval{50};
    const std::atomic<bool> stop{false};
    UploadPool pool(release, kPause, stop);
    pool.SetProgressInterval(kInterval);
    std::mutex mutex;
    std::condition_variable woken;
    int pending = 0;
    int wakes = 0;
    pool.SetWake([&] {
        std::lock_guard lock(mutex);
        ++pending;
        ++wakes;
        woken.notify_one();
    });
    const auto started = Clock::now();
    StartEvery(pool);
    std::size_t done = 0, blocks = 0, others = 0, drainsWithBlocks = 0;
    const auto patience = Clock::now() + 60s;
    while (done < 2 && Clock::now() < patience) {
        {
            std::unique_lock lock(mutex);
            woken.wait_until(lock, Clock::now() + 5s, [&] { return pending > 0; });
            pending = 0;
        }
        std::size_t blocksNow = 0;
        for (const PoolEvent& event : pool.Take(Clock::time_point::min())) {
            blocksNow += event.kind == Kind::Block ? 1 : 0;
            others += event.kind == Kind::Block ? 0 : 1;
            done += event.kind == Kind::Done ? 1 : 0;
        }
        blocks += blocksNow;
        drainsWithBlocks += blocksNow > 0 ? 1 : 0;
    }
    const auto elapsed = Clock::now() - started;
    ASSERT_EQ(done, 2u);
    EXPECT_EQ(blocks, 240u);
    // The progress moved while the blocks went: not all of them came with the last events.
    EXPECT_GE(drainsWithBlocks, 3u);
    // A wake for blocks needs the interval to have passed since the first block it takes: a
    // longer (slower) run may have more of them, never more than one an interval.
    int wakesAllowed = static_cast<int>(others) + 1 + static_cast<int>(elapsed / kInterval);
    std::lock_guard lock(mutex);
    EXPECT_LE(wakes, wakesAllowed) << blocks << " blocks";
}

}  // namespace
}  // namespace qrt
