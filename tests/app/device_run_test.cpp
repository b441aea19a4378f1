// One device's run from start-up to its facts over the real link thread and the simulated device
// in this process, with a small image: what each end leaves for the judgement, the log and the
// faces (versions, status, duration, the image's hash), the progress it tells on the way, a stop
// before anything is written, a link that did not open, and a trace that could not be written.
#include "app/device_run.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <thread>

#include "app/headless_face.h"
#include "loader/loader_client.h"
#include "sim/sim_device.h"
#include "tests/support/image_blobs.h"

namespace qrt {
namespace {

using namespace std::chrono_literals;
using State = LoaderSession::State;

constexpr std::chrono::milliseconds kPause{200};

class DeviceRunTest : public ::testing::Test {
protected:
    DeviceRunTest()
        : m_image(std::vector<std::uint8_t>(2 * protocol::kBlockSize, 0x5A)),
          m_release{.resources = m_image.Resources(),
                    .versionMajor = 2,
                    .versionMinor = 10,
                    .loader = sim::SimDevice::kDefaultLoader} {}

    LinkOptions Simulated(const char* plan) const {
        LinkOptions options;
        options.simulate = true;
        options.simPlan = plan;
        return options;
    }

    DeviceRunEnd RunOf(DeviceLink& link, Command command, const std::atomic<bool>* stop = nullptr) {
        PlainPump pump;
        DeviceRun run(link, face, pump, m_release);
        run.SetStopFlag(stop);
        run.SetProgress([this](const RunFacts& facts) { progress.push_back(facts); });
        return run.Run(command, kPause);
    }

    test::ImageBlobs m_image;
    const Release m_release;
    HeadlessFace face;
    std::vector<RunFacts> progress;
};

TEST_F(DeviceRunTest, AnUploadLeavesItsFactsVersionsStatusAndImage) {
    DeviceLink link(Simulated(""), m_release);
    std::string error;
    ASSERT_TRUE(link.Open(&error)) << error;
    const DeviceRunEnd end = RunOf(link, Command::Upload);
    EXPECT_EQ(end.facts.state, State::Finished);
    EXPECT_TRUE(end.facts.restartWritten);
    EXPECT_EQ(Judge(end.facts).code, ExitCode::Success);
    ASSERT_EQ(end.versions.size(), 2u);
    EXPECT_EQ(VersionText(end.versions[0].currentMajor, end.versions[0].currentMinor), "2.3");
    EXPECT_EQ(VersionText(end.versions[1].currentMajor, end.versions[1].currentMinor), "2.10");
    EXPECT_EQ(end.status, LoaderSession::kTextFinished);
    EXPECT_EQ(end.facts.serialNumber, "");
    const QByteArray image(reinterpret_cast<const char*>(m_image.Image().data()),
                           static_cast<qsizetype>(m_image.Image().size()));
    EXPECT_EQ(end.sha256,
              QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex().toStdString());
    EXPECT_GE(end.duration, kPause);
    EXPECT_TRUE(end.warnings.empty());
    EXPECT_EQ(link.Sim()->Restarts(), 1);
    // On the way the restart counts as not sent; the last word, once it was waited for, has it.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_FALSE(progress[progress.size() - 2].restartWritten);
    EXPECT_TRUE(progress.back().restartWritten);
    EXPECT_EQ(progress.back().state, State::Finished);

    // The log's line is due and says what the device was left with.
    EXPECT_TRUE(LogLineDue(end.facts));
    const UploadRecord record = RecordOf(end);
    EXPECT_EQ(record.outcome.code, ExitCode::Success);
    ASSERT_TRUE(record.before && record.after);
    EXPECT_EQ(record.after->currentMinor, 10);
    EXPECT_EQ(record.sha256, end.sha256);
}

TEST_F(DeviceRunTest, EachEndLeavesWhatItsJudgementAndLogNeed) {
    struct Row {
        const char* plan;
        Command command;
        State state;
        ExitCode code;
        std::size_t versions;
        bool logged;
        int restarts;
    };
    const Row rows[] = {
        {"", Command::Info, State::Restored, ExitCode::Success, 1, false, 1},
        {"noreply-block:1", Command::Upload, State::WriteFailed, ExitCode::BlockNotAcknowledged, 1,
         true, 0},
        {"badcheck", Command::Upload, State::CheckFailed, ExitCode::CheckMismatch, 1, true, 0},
        {"silence", Command::Upload, State::NoLink, ExitCode::NoAnswer, 0, true, 0},
        {"absent", Command::Upload, State::NoDevice, ExitCode::NoDevice, 0, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.plan);
        DeviceLink link(Simulated(row.plan), m_release);
        std::string error;
        ASSERT_TRUE(link.Open(&error)) << error;
        const DeviceRunEnd end = RunOf(link, row.command);
        EXPECT_EQ(end.facts.state, row.state);
        EXPECT_EQ(Judge(end.facts).code, row.code) << Judge(end.facts).sentence.Written();
        EXPECT_EQ(end.versions.size(), row.versions);
        EXPECT_EQ(LogLineDue(end.facts), row.logged);
        EXPECT_EQ(link.Sim()->Restarts(), row.restarts);
        EXPECT_EQ(RecordOf(end).failedBlock, row.state == State::WriteFailed ? 1 : -1);
    }
}

TEST_F(DeviceRunTest, AStopBeforeTheFlowLeavesTheDeviceAsItWas) {
    DeviceLink link(Simulated(""), m_release);
    std::string error;
    ASSERT_TRUE(link.Open(&error)) << error;
    const std::atomic<bool> stop{true};
    const DeviceRunEnd end = RunOf(link, Command::Upload, &stop);
    EXPECT_TRUE(end.facts.interrupted);
    EXPECT_EQ(Judge(end.facts).code, ExitCode::Interrupted);
    EXPECT_NE(Judge(end.facts).sentence.Written().find("before the upload began"),
              std::string::npos)
        << Judge(end.facts).sentence.Written();
    EXPECT_EQ(link.Sim()->Restarts(), 0);
    EXPECT_FALSE(LogLineDue(end.facts));
}

TEST_F(DeviceRunTest, ALinkThatDidNotOpenSendsNothingAndSaysWhy) {
    LinkOptions options = Simulated("");
    options.serialNumber = "S1";
    DeviceLink link(options, m_release);
    PlainPump pump;
    DeviceRun run(link, face, pump, m_release);
    const DeviceRunEnd end = run.NotOpened(Command::Upload, kPause, "the driver failed");
    EXPECT_EQ(end.facts.state, State::NoDevice);
    EXPECT_EQ(end.facts.driverProblem.Written(), "the driver failed");
    EXPECT_EQ(end.facts.serialNumber, "S1");
    EXPECT_EQ(Judge(end.facts).code, ExitCode::NoDevice);
    EXPECT_TRUE(end.versions.empty());
    EXPECT_TRUE(end.sha256.empty());
    // The unit named by its serial number was attached: its line is due.
    EXPECT_TRUE(LogLineDue(end.facts));
}

TEST_F(DeviceRunTest, ATraceThatCouldNotBeWrittenIsAWarningAndALostOutput) {
    LinkOptions options = Simulated("");
    options.traceFile = "/dev/full";
    DeviceLink link(options, m_release);
    std::string error;
    ASSERT_TRUE(link.Open(&error)) << error;
    const DeviceRunEnd end = RunOf(link, Command::Info);
    ASSERT_EQ(end.warnings.size(), 1u);
    EXPECT_EQ(end.warnings[0].Written().rfind("The trace file \"/dev/full\" could not be written "
                                              "in full: ",
                                              0),
              0u)
        << end.warnings[0].Written();
    EXPECT_EQ(Judge(end.facts).code, ExitCode::OutputIncomplete);
    // The device's own outcome, for its log line, is not the outputs'.
    EXPECT_EQ(RecordOf(end).outcome.code, ExitCode::Success);
}

}  // namespace
}  // namespace qrt
