// The whole upload over the real link thread against the simulated device in this process: the
// loader commands in the order the window issues them, judged by what the device received, the
// device faults that change the outcome, and a device whose loader expects other bytes than the
// release carries. The client carries the repository's demonstration release.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "loader/protocol.h"
#include "sim/sim_device.h"
#include "tests/loader/loader_doubles.h"

namespace qrt::test {
namespace {

using namespace std::chrono_literals;
using sim::RequestKind;

class UploadOverLink : public ::testing::Test {
protected:
    // `deviceLoader`: what the device's loader expects, by default what the release carries.
    void Start(const char* planText,
               std::optional<protocol::LoaderBytes> deviceLoader = std::nullopt) {
        std::string error;
        const auto plan = sim::FaultPlan::Parse(planText, &error);
        ASSERT_TRUE(plan) << error;
        device = std::make_unique<sim::SimDevice>(*plan);
        device->SetLoaderBytes(deviceLoader.value_or(CarriedRelease().loader));
        link = std::make_unique<USBThread>(*device);
        client = std::make_unique<TestClient>(SystemPacer(), pump, nullptr, CarriedRelease());
        client->LoadImage();
        client->AttachLink(link.get());
        link->Start();
        // The window decides 500 ms after starting the link; here it may take as long as a
        // loaded machine needs.
        for (int i = 0; i < 500 && link->Connected.load() == kFalse; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_NE(link->Connected.load(), kFalse);
    }

    void TearDown() override {
        client.reset();  // the link thread's wake-up reaches nothing from here on
        link.reset();    // stops and joins the link thread
    }

    // The upload as the window runs it, stopping at the first step that fails. Returns the
    // failed step, or "done".
    std::string Upload() {
        if (!client->Greet()) return "greeting";
        if (!client->ReadVers()) return "first version query";
        for (std::int32_t block = 0; block < client->ImageSize / 64; ++block) {
            if (!client->WriteMem(static_cast<std::uint32_t>(block) * 64, 64)) {
                return "block " + std::to_string(block);
            }
        }
        if (!client->ReadCheck(client->ImageSize)) return "check";
        recordAcknowledged = client->WriteVers(client->ImageVerMajor, client->ImageVerMinor);
        if (!client->ReadVers()) return "second version query";
        versionsAfter = RxBytes(*link, 6);
        client->Reset();
        if (!client->WaitRequestWritten(1000ms)) return "restart";
        return "done";
    }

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
        PlainPump pump;
        TestClient probe(SystemPacer(), pump, nullptr, CarriedRelease());
        probe.LoadImage();
        return probe.ImageSize / 64;
    }

    PlainPump pump;
    std::unique_ptr<sim::SimDevice> device;
    std::unique_ptr<USBThread> link;
    std::unique_ptr<TestClient> client;
    Bytes versionsAfter;
    std::uint32_t recordAcknowledged = kFalse;
};

TEST_F(UploadOverLink, TheWholeSequenceWithTheCarriedImage) {
    Start("");
    ASSERT_EQ(Upload(), "done");
    EXPECT_TRUE(client->messages.empty());

    // 260 blocks for the demonstration image; another carried release has its own count.
    const std::size_t blocks = static_cast<std::size_t>(client->ImageSize / 64);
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
                               client->Image.begin() + static_cast<std::ptrdiff_t>(address)));
    }
    const auto last = static_cast<std::uint32_t>(client->ImageSize - 1);  // 0x40FF
    EXPECT_EQ(requests[2 + blocks].payload,
              (Bytes{0x01, 0x01, static_cast<std::uint8_t>(last & 0xFF),
                     static_cast<std::uint8_t>(last >> 8), 0x00}));
    EXPECT_EQ(requests[3 + blocks].payload, (Bytes{0x03, 0x03, 0xFD, 0x00, 2, 10, 0xA5}));
    EXPECT_EQ(recordAcknowledged, kTrue);
    EXPECT_EQ(requests[5 + blocks].payload, (Bytes{0x00, 0x00}));

    // The device holds the image, then the record written over its bytes 0xFD to 0xFF.
    const auto memory = device->Memory();
    for (std::size_t i = 0; i < client->Image.size(); ++i) {
        if (i >= protocol::kRecordAddress && i < protocol::kRecordAddress + 3u) continue;
        ASSERT_EQ(memory[i], client->Image[i]) << "address " << i;
    }
    EXPECT_EQ(device->CurrentVersion(), (std::pair<std::uint8_t, std::uint8_t>{2, 10}));
    EXPECT_EQ(memory[0xFF], 0xA5);
    EXPECT_EQ(versionsAfter[4], 2);
    EXPECT_EQ(versionsAfter[5], 10);
    EXPECT_EQ(device->Restarts(), 1);
}

TEST_F(UploadOverLink, ADeviceWhoseLoaderExpectsOtherBytesShowsTheMismatch) {
    // The device's loader has its own greeting and marker: the release's greeting is an unknown
    // request to it, and the record is refused, so the query after it still shows the old
    // version.
    Start("", protocol::LoaderBytes{{0x10, 0x20, 0x30}, 0x77});
    ASSERT_EQ(Upload(), "done");
    const auto requests = device->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].kind, RequestKind::Unknown);
    EXPECT_EQ(device->Greetings(), 0);
    EXPECT_EQ(recordAcknowledged, kFalse);
    EXPECT_EQ(device->CurrentVersion(), (std::pair{client->Image[protocol::kRecordAddress],
                                                   client->Image[protocol::kRecordAddress + 1u]}));
    EXPECT_EQ(versionsAfter[4], client->Image[protocol::kRecordAddress]);
    EXPECT_EQ(versionsAfter[5], client->Image[protocol::kRecordAddress + 1u]);
    EXPECT_NE(std::pair(versionsAfter[4], versionsAfter[5]),
              (std::pair<std::uint8_t, std::uint8_t>{2, 10}));
}

TEST_F(UploadOverLink, NoReplyToBlock100StopsWithTimeOut) {
    // Block 100 of the demonstration image; the last block of a shorter carried image.
    const int block = std::min(100, CarriedBlocks() - 1);
    Start(("noreply-block:" + std::to_string(block)).c_str());
    EXPECT_EQ(Upload(), "block " + std::to_string(block));
    EXPECT_EQ(client->messages, std::vector<std::string>{"Time out"});
    EXPECT_EQ(Kinds(), Expected(static_cast<std::size_t>(block) + 1, {}));
    EXPECT_EQ(device->Restarts(), 0);
}

TEST_F(UploadOverLink, AWrongCheckValueStopsBeforeTheRecord) {
    Start("badcheck");
    EXPECT_EQ(Upload(), "check");
    EXPECT_TRUE(client->messages.empty());
    EXPECT_EQ(Kinds(),
              Expected(static_cast<std::size_t>(client->ImageSize / 64), {RequestKind::ReadCheck}));
    // No record was written: bytes 0xFD and 0xFE are still the image's.
    EXPECT_EQ(device->CurrentVersion(), (std::pair{client->Image[protocol::kRecordAddress],
                                                   client->Image[protocol::kRecordAddress + 1u]}));
    EXPECT_EQ(device->Restarts(), 0);
}

TEST_F(UploadOverLink, ASilentDeviceFailsTheFirstQuery) {
    Start("silence");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Upload(), "first version query");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
    EXPECT_EQ(Kinds(), (std::vector<RequestKind>{RequestKind::Greeting, RequestKind::ReadVers}));
}

}  // namespace
}  // namespace qrt::test
