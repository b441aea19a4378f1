// The upload pool with a production record: each unit's upload committed through the record's
// keeper (its connection on a thread of its own) before the unit's end is reported, read back on
// this thread while the pool runs; and with a record that cannot be reached, each unit kept in
// the spool and said so at its end and at the run's end. An SQLite file, no server.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <set>

#include "app/device_listing.h"
#include "app/record/record_keeper.h"
#include "app/record/record_reader.h"
#include "app/upload_pool.h"
#include "sim/sim_bus.h"
#include "sim/sim_device.h"
#include "tests/support/image_blobs.h"

namespace qrt {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class PoolRecordTest : public ::testing::Test {
protected:
    PoolRecordTest()
        : m_image(std::vector<std::uint8_t>(3 * protocol::kBlockSize, 0x5A)),
          m_release{.resources = m_image.Resources(),
                    .versionMajor = 2,
                    .versionMinor = 10,
                    .loader = sim::SimDevice::kDefaultLoader} {}

    void Attach(const std::vector<std::string>& devices) {
        LinkOptions options;
        options.simulate = true;
        for (const std::string& text : devices) {
            std::string why;
            options.simDevices.push_back(*sim::ParseBusDevice(text, &why));
        }
        DeviceListing::Problem problem;
        m_listing = DeviceListing::Open(options, m_release, &problem);
        ASSERT_TRUE(m_listing) << problem.usage;
    }

    std::unique_ptr<RecordKeeper> Keeper(const std::string& db) {
        Text error;
        const std::optional<RecordTarget> target = ParseRecordTarget(db, &error);
        EXPECT_TRUE(target) << error.Written();
        RecordOptions options;
        options.spoolRoot = m_folder.path().toStdString() + "/spool";
        std::unique_ptr<RecordKeeper> keeper = RecordKeeper::Open(*target, options, &error);
        EXPECT_TRUE(keeper) << error.Written();
        return keeper;
    }

    // Every unit's end, as the pool reports them; `each` sees each as it comes.
    std::vector<std::unique_ptr<UnitResult>> Run(
        UploadPool& pool, const std::function<void(const UnitResult&)>& each = {}) {
        for (const FtDeviceInfo& device : m_listing->List()) {
            pool.Start(device, m_listing->Options());
        }
        std::vector<std::unique_ptr<UnitResult>> ends;
        const auto patience = Clock::now() + 60s;
        while (pool.Running() > 0 && Clock::now() < patience) {
            for (PoolEvent& event : pool.Take(Clock::now() + 1s)) {
                if (event.kind != PoolEvent::Kind::Done) continue;
                if (each) each(*event.result);
                ends.push_back(std::move(event.result));
            }
        }
        EXPECT_EQ(pool.Running(), 0u);
        return ends;
    }

    QTemporaryDir m_folder;
    test::ImageBlobs m_image;
    const Release m_release;
    std::unique_ptr<DeviceListing> m_listing;
};

TEST_F(PoolRecordTest, AUnitsUploadIsInTheRecordBeforeItsEndIsReported) {
    ASSERT_TRUE(m_folder.isValid());
    Attach({"K1", "K2=noreply-block:1", "K3"});
    const std::string file = m_folder.path().toStdString() + "/record.sqlite";
    std::unique_ptr<RecordKeeper> keeper = Keeper(file);
    ASSERT_TRUE(keeper);
    const std::atomic<bool> stop{false};
    UploadPool pool(m_release, 200ms, stop, nullptr, keeper.get(), "bench-7");
    std::set<std::string> reported;
    Text problem;
    const std::unique_ptr<RecordReader> reader = RecordReader::Open(keeper->Target(), &problem);
    ASSERT_TRUE(reader) << problem.Written();
    const auto ends = Run(pool, [&](const UnitResult& result) {
        EXPECT_EQ(result.recorded, Kept::Stored) << result.recordProblem.Written();
        reported.insert(result.serial);
        // Every unit reported so far is in the record, read through a connection of its own.
        std::set<std::string> recorded;
        EXPECT_TRUE(reader->Uploads(
            {},
            [&](const RecordedUpload& upload) {
                EXPECT_EQ(upload.station, "bench-7");
                recorded.insert(upload.serial);
                return true;
            },
            &problem))
            << problem.Written();
        // Others may be in it already: a unit's upload is committed before its end is posted,
        // and its end can be taken after another's.
        EXPECT_TRUE(
            std::includes(recorded.begin(), recorded.end(), reported.begin(), reported.end()))
            << "reported " << reported.size() << ", recorded " << recorded.size();
    });
    EXPECT_EQ(ends.size(), 3u);
    EXPECT_EQ(reported, (std::set<std::string>{"K1", "K2", "K3"}));
    const RecordKeeper::End end = keeper->Finish();
    EXPECT_TRUE(end.spooled.empty());
    EXPECT_TRUE(end.lost.empty());
    RecordFilter failed;
    failed.result = kResultFailed;
    std::vector<RecordedUpload> failures;
    ASSERT_TRUE(reader->Uploads(
        failed,
        [&](const RecordedUpload& upload) {
            failures.push_back(upload);
            return true;
        },
        &problem));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].serial, "K2");
    EXPECT_EQ(failures[0].failedBlock, 1);
    EXPECT_EQ(failures[0].exitCode, static_cast<int>(ExitCode::BlockNotAcknowledged));
}

TEST_F(PoolRecordTest, UnitsTheRecordCannotTakeWaitInTheSpoolAndAreSaid) {
    ASSERT_TRUE(m_folder.isValid());
    Attach({"S1", "S2"});
    // A server that is not there: its socket folder holds no socket.
    const std::string db =
        "postgresql:///line?host=" + m_folder.path().toStdString() + "/no-server&connect_timeout=2";
    std::unique_ptr<RecordKeeper> keeper = Keeper(db);
    ASSERT_TRUE(keeper);
    EXPECT_FALSE(keeper->StoreProblem().Empty());
    Text why;
    EXPECT_TRUE(keeper->CanKeep(&why)) << why.Written();
    const std::atomic<bool> stop{false};
    UploadPool pool(m_release, 200ms, stop, nullptr, keeper.get(), "bench-8");
    for (const auto& result : Run(pool)) {
        EXPECT_EQ(result->recorded, Kept::Spooled) << result->serial;
        EXPECT_FALSE(result->recordProblem.Empty());
    }
    RecordKeeper::End end = keeper->Finish();
    std::sort(end.spooled.begin(), end.spooled.end());
    EXPECT_EQ(end.spooled, (std::vector<std::string>{"S1", "S2"}));
    EXPECT_TRUE(end.lost.empty());
}

}  // namespace
}  // namespace qrt
