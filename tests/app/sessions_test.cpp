// Several loader sessions side by side in one process, one per device, each with its own link
// thread, face and pump, each run from a thread of its own: what one session does reaches only
// its own device, and each ends as it would alone.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "app/headless_face.h"
#include "app/loader_session.h"
#include "sim/sim_device.h"
#include "tests/support/fake_pacer.h"
#include "tests/support/image_blobs.h"

namespace qrt::test {
namespace {

using State = LoaderSession::State;
using sim::RequestKind;

// One device and everything a session over it needs.
struct Station {
    Station(std::uint8_t seed, int blocks, std::pair<std::uint8_t, std::uint8_t> version,
            const char* plan)
        : image(Filled(seed, blocks)), device(*sim::FaultPlan::Parse(plan, nullptr)), link(device) {
        release.resources = image.Resources();
        release.versionMajor = version.first;
        release.versionMinor = version.second;
        release.loader = device.Loader();
        clock.link = &link;
        session = std::make_unique<LoaderSession>(face, clock, pump, release);
    }

    static Bytes Filled(std::uint8_t seed, int blocks) {
        Bytes bytes(static_cast<std::size_t>(blocks) * 64);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(seed + 31 * i);
        }
        return bytes;
    }

    // Start-up, then the upload, then the last restart let out, as the programs do.
    void Run() {
        startUp = session->StartUp(link);
        if (startUp == State::Ready) upload = session->Upload();
        session->WaitForRestart();
    }

    ImageBlobs image;
    Release release;
    sim::SimDevice device;
    USBThread link;
    StartWhenOpenPacer clock{LoaderSession::kStartupPause};
    PlainPump pump;
    HeadlessFace face;
    std::unique_ptr<LoaderSession> session;
    State startUp = State::Starting;
    State upload = State::Starting;
};

TEST(Sessions, UploadsSideBySideEachReachOnlyTheirOwnDevice) {
    // Different images and versions, and a third device that fails at its second block.
    std::vector<std::unique_ptr<Station>> stations;
    stations.push_back(std::make_unique<Station>(0x11, 8, std::pair{2, 10}, "instant-chip"));
    stations.push_back(std::make_unique<Station>(0x5A, 6, std::pair{3, 1}, "instant-chip"));
    stations.push_back(
        std::make_unique<Station>(0x77, 4, std::pair{4, 2}, "instant-chip,noreply-block:1"));
    std::vector<std::thread> threads;
    for (auto& station : stations) threads.emplace_back([&s = *station] { s.Run(); });
    for (std::thread& thread : threads) thread.join();

    for (std::size_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        Station& s = *stations[n];
        EXPECT_EQ(s.startUp, State::Ready);
        EXPECT_EQ(s.upload, State::Finished);
        EXPECT_TRUE(s.session->RestartWritten());
        EXPECT_TRUE(s.face.messages.empty());
        // Its own image and version, and the requests of one whole upload.
        const Bytes memory = s.device.Memory();
        const Bytes& image = s.image.Image();
        for (std::size_t i = 0; i < image.size(); ++i) {
            if (i >= protocol::kRecordAddress && i < protocol::kRecordAddress + 3u) continue;
            ASSERT_EQ(memory[i], image[i]) << "address " << i;
        }
        EXPECT_EQ(s.device.CurrentVersion(),
                  (std::pair{s.release.versionMajor, s.release.versionMinor}));
        EXPECT_EQ(s.device.Requests().size(), 2 + image.size() / 64 + 4);
        EXPECT_EQ(s.device.Restarts(), 1);
    }
    // The failing device stops its own session only.
    Station& failing = *stations[2];
    EXPECT_EQ(failing.startUp, State::Ready);
    EXPECT_EQ(failing.upload, State::WriteFailed);
    EXPECT_EQ(failing.session->FailedBlock(), 1);
    EXPECT_EQ(failing.face.messages, (std::vector<std::string>{"Time out", "Error Write"}));
    EXPECT_EQ(failing.device.Requests().size(), 2u + 2u);
    EXPECT_EQ(failing.device.Restarts(), 0);
}

// A link source that refuses, and counts the threads asked of it.
class RefusingLink final : public LinkSource {
public:
    bool Refused() const override { return true; }
    USBThread* CreateThread() override {
        ++asked;
        return nullptr;
    }
    int asked = 0;
};

TEST(SessionStartUp, ARefusedLinkIsNeverStartedAndNothingIsLoadedOrShown) {
    RefusingLink refused;
    PlainPump pump;
    HeadlessFace face;
    LoaderSession session(face, SystemPacer(), pump, CarriedRelease());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session.StartUp(refused), State::DemoRefused);
    EXPECT_LT(std::chrono::steady_clock::now() - start, LoaderSession::kStartupPause);
    EXPECT_EQ(refused.asked, 0);
    EXPECT_EQ(session.Client().Link, nullptr);
    EXPECT_TRUE(session.Client().Image.empty());
    EXPECT_TRUE(face.messages.empty());
}

TEST(SessionStartUp, AnImageThatCannotBeLoadedEndsStartUpInItsOwnState) {
    // The link runs all the same; nothing is sent and the face is told nothing: the state and
    // its sentence are for the face to show.
    const std::uint8_t check[] = {'F', 'A'};
    const Resource noImage[] = {{"BIN", "CHK", check}};
    Release release = CarriedRelease();
    release.resources = noImage;
    sim::SimDevice device(*sim::FaultPlan::Parse("instant-chip", nullptr));
    device.SetLoaderBytes(release.loader);
    USBThread link(device);
    PlainPump pump;
    HeadlessFace face;
    LoaderSession session(face, SystemPacer(), pump, release);
    EXPECT_EQ(session.StartUp(link), State::ImageFailed);
    EXPECT_EQ(session.ImageProblem().Written(), "Resource Hex not found.");
    EXPECT_TRUE(PollUntil([&] { return device.IsOpen(); }));
    EXPECT_TRUE(device.Requests().empty());
    EXPECT_TRUE(face.messages.empty());
}

}  // namespace
}  // namespace qrt::test
