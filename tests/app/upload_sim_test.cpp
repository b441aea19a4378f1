// The whole upload through the window's flows (a session with the headless face) over the real
// link thread against the simulated device in this process: the loader commands in the order
// the window issues them, judged by what the device received, the device faults that change the
// outcome, and a device whose loader expects other bytes than the release carries. The session
// carries the repository's demonstration release.
#include <gtest/gtest.h>

#include <optional>

#include "app/headless_face.h"
#include "app/loader_session.h"
#include "loader/protocol.h"
#include "sim/sim_device.h"
#include "tests/support/fake_pacer.h"
#include "tests/support/test_helpers.h"

namespace qrt::test {
namespace {

using namespace std::chrono_literals;
using sim::RequestKind;
using State = LoaderSession::State;

class UploadOverLink : public ::testing::Test {
protected:
    // `deviceLoader`: what the device's loader expects, by default what the release carries.
    // Runs the window's start-up; the upload goes on when it is ready.
    State Start(const char* planText,
                std::optional<protocol::LoaderBytes> deviceLoader = std::nullopt) {
        std::string error;
        const auto plan = sim::FaultPlan::Parse(planText, &error);
        EXPECT_TRUE(plan) << error;
        device = std::make_unique<sim::SimDevice>(plan.value_or(sim::FaultPlan{}));
        device->SetLoaderBytes(deviceLoader.value_or(CarriedRelease().loader));
        link = std::make_unique<USBThread>(*device);
        clock.link = link.get();
        session = std::make_unique<LoaderSession>(face, clock, pump, CarriedRelease());
        return session->StartUp(*link);
    }

    void TearDown() override {
        session.reset();  // the link thread's wake-up reaches nothing from here on
        link.reset();     // stops and joins the link thread
    }

    // The upload as the window runs it, and its last restart let out as both programs do.
    State Upload() {
        const State state = session->Upload();
        EXPECT_TRUE(session->WaitForRestart(1000ms));
        return state;
    }

    const LoaderClient& Client() const { return session->Client(); }

    std::vector<RequestKind> Kinds() const {
        std::vector<RequestKind> kinds;
        for (const auto& request : device->Requests()) kinds.push_back(request.kind);
        return kinds;
    }

    static std::vector<RequestKind> Expected(std::size_t blocks, std::vector<RequestKind> tail) {
        std::vector<RequestKind> kinds{RequestKind::Greeting, RequestKind::ReadVers};
        kinds.insert(kinds.end(), blocks, RequestKind::WriteMem);
        kinds.insert(kinds.end(), tail.begin(), tail.end());
        return kinds;
    }

    static int CarriedBlocks() {
        const Resource* image = LookUpResource(CarriedRelease().resources, "Bin", "Hex");
        return image ? static_cast<int>(image->data.size() / protocol::kBlockSize) : 0;
    }

    StartWhenOpenPacer clock{LoaderSession::kStartupPause};
    PlainPump pump;
    HeadlessFace face;
    std::unique_ptr<sim::SimDevice> device;
    std::unique_ptr<USBThread> link;
    std::unique_ptr<LoaderSession> session;
};

TEST_F(UploadOverLink, TheWholeSequenceWithTheCarriedImage) {
    ASSERT_EQ(Start(""), State::Ready);
    ASSERT_EQ(Upload(), State::Finished);
    EXPECT_TRUE(session->RestartWritten());
    EXPECT_TRUE(face.messages.empty());

    // 260 blocks for the demonstration image; another carried release has its own count.
    const std::size_t blocks = static_cast<std::size_t>(Client().ImageSize / 64);
    EXPECT_EQ(Kinds(), Expected(blocks, {RequestKind::ReadCheck, RequestKind::WriteVers,
                                         RequestKind::ReadVers, RequestKind::Reset}));
    const auto requests = device->Requests();
    ASSERT_EQ(requests.size(), 2u + blocks + 4u);
    EXPECT_EQ(requests[0].payload, (Bytes{0x51, 0x52, 0x54}));  // res/firmware/release.txt
    EXPECT_EQ(device->Greetings(), 1);
    for (std::size_t block = 0; block < blocks; ++block) {
        SCOPED_TRACE(block);
        const Bytes& payload = requests[2 + block].payload;
        ASSERT_EQ(payload.size(), 68u);
        const std::uint32_t address = static_cast<std::uint32_t>(block) * 64;
        EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 4),
                  (Bytes{0x02, 0x02, static_cast<std::uint8_t>(address & 0xFF),
                         static_cast<std::uint8_t>(address >> 8)}));
        EXPECT_TRUE(std::equal(payload.begin() + 4, payload.end(),
                               Client().Image.begin() + static_cast<std::ptrdiff_t>(address)));
    }
    const auto last = static_cast<std::uint32_t>(Client().ImageSize - 1);  // 0x40FF
    EXPECT_EQ(requests[2 + blocks].payload,
              (Bytes{0x01, 0x01, static_cast<std::uint8_t>(last & 0xFF),
                     static_cast<std::uint8_t>(last >> 8), 0x00}));
    EXPECT_EQ(requests[3 + blocks].payload, (Bytes{0x03, 0x03, 0xFD, 0x00, 2, 10, 0xA5}));
    EXPECT_TRUE(session->RecordAcknowledged());
    EXPECT_EQ(requests[5 + blocks].payload, (Bytes{0x00, 0x00}));

    // The device holds the image, then the record written over its bytes 0xFD to 0xFF.
    const auto memory = device->Memory();
    for (std::size_t i = 0; i < Client().Image.size(); ++i) {
        if (i >= protocol::kRecordAddress && i < protocol::kRecordAddress + 3u) continue;
        ASSERT_EQ(memory[i], Client().Image[i]) << "address " << i;
    }
    EXPECT_EQ(device->CurrentVersion(), (std::pair<std::uint8_t, std::uint8_t>{2, 10}));
    EXPECT_EQ(memory[0xFF], 0xA5);
    EXPECT_EQ(session->LastVersions().currentMajor, 2);
    EXPECT_EQ(session->LastVersions().currentMinor, 10);
    EXPECT_EQ(device->Restarts(), 1);
}

TEST_F(UploadOverLink, ADeviceWhoseLoaderExpectsOtherBytesShowsTheMismatch) {
    // The device's loader has its own greeting and marker: the release's greeting is an unknown
    // request to it, and the record is refused, so the query after it still shows the old
    // version, and the flow ends in its version mismatch with the restart requested.
    ASSERT_EQ(Start("", protocol::LoaderBytes{{0x10, 0x20, 0x30}, 0x77}), State::Ready);
    ASSERT_EQ(Upload(), State::VersionMismatch);
    EXPECT_TRUE(session->RestartWritten());
    const auto requests = device->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].kind, RequestKind::Unknown);
    EXPECT_EQ(device->Greetings(), 0);
    EXPECT_FALSE(session->RecordAcknowledged());
    const auto oldVersion = std::pair{Client().Image[protocol::kRecordAddress],
                                      Client().Image[protocol::kRecordAddress + 1u]};
    EXPECT_EQ(device->CurrentVersion(), oldVersion);
    const DeviceVersions& after = session->LastVersions();
    EXPECT_EQ(std::pair(after.currentMajor, after.currentMinor), oldVersion);
    EXPECT_NE(std::pair(after.currentMajor, after.currentMinor),
              (std::pair<std::uint8_t, std::uint8_t>{2, 10}));
}

TEST_F(UploadOverLink, NoReplyToBlock100StopsWithTimeOut) {
    // Block 100 of the demonstration image; the last block of a shorter carried image.
    const int block = std::min(100, CarriedBlocks() - 1);
    ASSERT_EQ(Start(("noreply-block:" + std::to_string(block)).c_str()), State::Ready);
    EXPECT_EQ(Upload(), State::WriteFailed);
    EXPECT_EQ(session->FailedBlock(), block);
    EXPECT_EQ(face.messages, (std::vector<std::string>{"Time out", "Error Write"}));
    EXPECT_EQ(Kinds(), Expected(static_cast<std::size_t>(block) + 1, {}));
    EXPECT_EQ(device->Restarts(), 0);
}

TEST_F(UploadOverLink, AWrongCheckValueStopsBeforeTheRecord) {
    ASSERT_EQ(Start("badcheck"), State::Ready);
    EXPECT_EQ(Upload(), State::CheckFailed);
    EXPECT_TRUE(face.messages.empty());
    EXPECT_EQ(Kinds(), Expected(static_cast<std::size_t>(Client().ImageSize / 64),
                                {RequestKind::ReadCheck}));
    // No record was written: bytes 0xFD and 0xFE are still the image's.
    EXPECT_EQ(device->CurrentVersion(), (std::pair{Client().Image[protocol::kRecordAddress],
                                                   Client().Image[protocol::kRecordAddress + 1u]}));
    EXPECT_EQ(device->Restarts(), 0);
}

TEST_F(UploadOverLink, ASilentDeviceFailsTheFirstQuery) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Start("silence"), State::NoLink);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
    EXPECT_EQ(Kinds(), (std::vector<RequestKind>{RequestKind::Greeting, RequestKind::ReadVers}));
}

}  // namespace
}  // namespace qrt::test
