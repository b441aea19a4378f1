// The simulated device seen from the wire: the loader's replies, its memory and version record,
// the driver calls' statuses, every kind of fault the plan stages, and the chip's latency timer.
// Time is a manual clock. The loader's tests run on an instant chip (every byte readable as it
// arrives), so their replies are there at once; the chip's own tests run with its timer.
#include "sim/sim_device.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <numeric>

#include "loader/protocol.h"
#include "sim/manual_clock.h"
#include "tests/support/test_helpers.h"

namespace qrt::sim {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
// What a device's loader expects unless told otherwise.
constexpr const protocol::LoaderBytes& kLoader = SimDevice::kDefaultLoader;

// A test name from free text: letters and digits kept, everything else '_'.
std::string NameFrom(std::string_view text, std::size_t index) {
    std::string name;
    for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return (name.empty() ? "empty" : name) + "_" + std::to_string(index);
}

FaultPlan PlanOf(std::string_view text) {
    std::string error;
    auto plan = FaultPlan::Parse(text, &error);
    EXPECT_TRUE(plan) << error;
    return plan.value_or(FaultPlan{});
}

using test::Concat;

Bytes BlockRequest(std::uint16_t address, const Bytes& data, std::uint8_t units) {
    return Concat({0x02, units, static_cast<std::uint8_t>(address & 0xFF),
                   static_cast<std::uint8_t>(address >> 8)},
                  data);
}

Bytes Filled(std::size_t n, std::uint8_t seed) {
    Bytes data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(seed + 7 * i);
    return data;
}

// A frame as the link's decoder sees it (receive area of 251 bytes).
struct Frame {
    FrameDecoder::Result result;
    Bytes payload;  // without the checksum byte
};

std::vector<Frame> DecodeAll(const Bytes& wire) {
    std::vector<Frame> frames;
    FrameDecoder decoder(kRxAreaSize);
    for (std::uint8_t b : wire) {
        const auto result = decoder.Feed(b);
        if (result == FrameDecoder::Result::NeedMore) continue;
        Bytes stored(decoder.Area(), decoder.Area() + decoder.Stored());
        if (!stored.empty()) stored.pop_back();
        frames.push_back({result, stored});
    }
    return frames;
}

FaultPlan InstantChip(FaultPlan plan) {
    plan.instantChip = true;
    return plan;
}

// A device on a manual clock, opened as the link opens it. Unless `timer` is set its chip passes
// every byte on at once.
struct Rig {
    explicit Rig(std::string_view plan = "", bool timer = false)
        : device(timer ? PlanOf(plan) : InstantChip(PlanOf(plan)), clock.Function()) {}

    bool Open() {
        std::uint32_t count = 0;
        return device.ListDevices(&count) == kFtOk && count >= 1 &&
               device.OpenEx(SimDevice::kDefaultDescription) == kFtOk;
    }
    FtStatus Send(const Bytes& payload) {
        const Bytes frame = EncodeFrame(payload);
        std::uint32_t written = 0;
        const FtStatus status =
            device.Write(frame.data(), static_cast<std::uint32_t>(frame.size()), &written);
        if (status == kFtOk) {
            EXPECT_EQ(written, frame.size());
        }
        return status;
    }
    std::uint32_t Queued() {
        std::uint32_t n = 0;
        EXPECT_EQ(device.GetQueueStatus(&n), kFtOk);
        return n;
    }
    // Everything readable now.
    Bytes Drain() {
        Bytes out(Queued());
        std::uint32_t got = 0;
        EXPECT_EQ(device.Read(out.data(), static_cast<std::uint32_t>(out.size()), &got), kFtOk);
        EXPECT_EQ(got, out.size());
        return out;
    }
    // The frames that the request brings back at once.
    std::vector<Frame> Exchange(const Bytes& payload) {
        EXPECT_EQ(Send(payload), kFtOk);
        return DecodeAll(Drain());
    }

    ManualClock clock;
    SimDevice device;
};

// --- the loader's replies ---

struct ReplyCase {
    const char* name;
    Bytes request;
    std::optional<Bytes> reply;  // nothing: the device stays silent
    RequestKind kind;
    const char* description;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << protocol::HexBytes(c.request); }

class LoaderReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(LoaderReplies, AnswersEachRequestAsTheLoaderDoes) {
    const ReplyCase& c = GetParam();
    Rig rig;
    ASSERT_TRUE(rig.Open());
    const auto frames = rig.Exchange(c.request);
    if (c.reply) {
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].result, FrameDecoder::Result::Good);
        EXPECT_EQ(frames[0].payload, *c.reply);
    } else {
        EXPECT_TRUE(frames.empty());
    }
    const auto requests = rig.device.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].payload, c.request);
    EXPECT_EQ(requests[0].kind, c.kind);
    EXPECT_EQ(DescribeRequest(c.request, kLoader), c.description);
}

const Bytes kBlock64 = Filled(64, 0x11);

INSTANTIATE_TEST_SUITE_P(
    Requests, LoaderReplies,
    ::testing::Values(
        ReplyCase{"ReadVers",
                  {0x00, 0x02},
                  Bytes{0x00, 0x02, 1, 5, 2, 3},
                  RequestKind::ReadVers,
                  "ReadVers"},
        ReplyCase{"WriteMem", BlockRequest(0x40C0, kBlock64, 2), Bytes{0x02}, RequestKind::WriteMem,
                  "WriteMem 0x40C0 64"},
        ReplyCase{"WriteMemEmpty", BlockRequest(0x0000, {}, 0), Bytes{0x02}, RequestKind::WriteMem,
                  "WriteMem 0x0000 0"},
        ReplyCase{"WriteMem16Units0", BlockRequest(0x0100, Filled(16, 1), 0), Bytes{0x02},
                  RequestKind::WriteMem, "WriteMem 0x0100 16"},
        ReplyCase{"WriteMem48Units2", BlockRequest(0x0100, Filled(48, 1), 2), Bytes{0x02},
                  RequestKind::WriteMem, "WriteMem 0x0100 48"},
        ReplyCase{"WriteMem80Units2", BlockRequest(0x0100, Filled(80, 1), 2), Bytes{0x02},
                  RequestKind::WriteMem, "WriteMem 0x0100 80"},
        ReplyCase{"WriteMem96Units3", BlockRequest(0x0100, Filled(96, 1), 3), Bytes{0x02},
                  RequestKind::WriteMem, "WriteMem 0x0100 96"},
        // The longest request there is: 247 data bytes, 251 payload bytes.
        ReplyCase{"WriteMemLongest", BlockRequest(0x2000, Filled(247, 3), 8), Bytes{0x02},
                  RequestKind::WriteMem, "WriteMem 0x2000 247"},
        // Fresh memory: 0xFF up to 0xFC, then the record 02 03 A5: sum 0xAD, check 0x53.
        ReplyCase{"ReadCheck",
                  {0x01, 0x01, 0xFF, 0x00, 0x00},
                  Bytes{0x01, 0x01, 0xFF, 0x00, 0x53},
                  RequestKind::ReadCheck,
                  "ReadCheck 0x00FF"},
        ReplyCase{"WriteVers",
                  {0x03, 0x03, 0xFD, 0x00, 0x02, 0x0A, kLoader.marker},
                  Bytes{0x04},
                  RequestKind::WriteVers,
                  "WriteVers 2.10"},
        // Another loader's record: refused, with a code that is not the acknowledgement.
        ReplyCase{"WriteVersOtherMarker",
                  {0x03, 0x03, 0xFD, 0x00, 0x02, 0x0A, 0x12},
                  Bytes{SimDevice::kReplyRecordRefused},
                  RequestKind::WriteVers,
                  "WriteVers 2.10 marker 0x12"},
        ReplyCase{"Reset", {0x00, 0x00}, std::nullopt, RequestKind::Reset, "Reset"},
        ReplyCase{"Greeting",
                  {kLoader.greeting.begin(), kLoader.greeting.end()},
                  std::nullopt,
                  RequestKind::Greeting,
                  "Greeting"},
        ReplyCase{"GreetingOfAnotherLoader",
                  {0x51, 0x52, 0x55},
                  std::nullopt,
                  RequestKind::Unknown,
                  "Unknown 51 52 55"},
        ReplyCase{"VersionWithExtraByte",
                  {0x00, 0x02, 0x00},
                  std::nullopt,
                  RequestKind::Unknown,
                  "Unknown 00 02 00"},
        ReplyCase{"VersionOtherParameter",
                  {0x00, 0x01},
                  std::nullopt,
                  RequestKind::Unknown,
                  "Unknown 00 01"},
        ReplyCase{"WriteMemWrongUnits", BlockRequest(0x0100, {0xAB, 0xCD}, 1), std::nullopt,
                  RequestKind::Unknown, "Unknown 02 01 00 01 AB CD"},
        ReplyCase{"WriteMemTooShort",
                  {0x02, 0x00, 0x00},
                  std::nullopt,
                  RequestKind::Unknown,
                  "Unknown 02 00 00"},
        ReplyCase{"CheckLastByteNotZero",
                  {0x01, 0x01, 0xFF, 0x00, 0x01},
                  std::nullopt,
                  RequestKind::Unknown,
                  "Unknown 01 01 FF 00 01"},
        ReplyCase{"RecordElsewhere",
                  {0x03, 0x03, 0xFE, 0x00, 0x02, 0x0A, 0xA5},
                  std::nullopt,
                  RequestKind::Unknown,
                  "Unknown 03 03 FE 00 02 0A A5"},
        ReplyCase{"UnknownCode", {0x07}, std::nullopt, RequestKind::Unknown, "Unknown 07"},
        ReplyCase{"Empty", {}, std::nullopt, RequestKind::Unknown, "Unknown (empty)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WireLogLine, IsTheDescriptionAndThePayloadInHex) {
    const auto& loader = kLoader;
    EXPECT_EQ(WireLogLine({0x00, 0x02}, loader), "ReadVers | 00 02");
    EXPECT_EQ(WireLogLine(BlockRequest(0x40C0, {0x0F, 0x05}, 0), loader),
              "WriteMem 0x40C0 2 | 02 00 C0 40 0F 05");
    EXPECT_EQ(WireLogLine({0x07}, loader), "Unknown 07 | 07");
}

// --- memory, check value, version record ---

std::uint8_t CheckReply(Rig& rig, std::uint16_t end) {
    const auto frames = rig.Exchange({0x01, 0x01, static_cast<std::uint8_t>(end & 0xFF),
                                      static_cast<std::uint8_t>(end >> 8), 0x00});
    EXPECT_EQ(frames.size(), 1u);
    if (frames.size() != 1 || frames[0].payload.size() != 5) return 0;
    EXPECT_EQ(frames[0].payload[2], end & 0xFF);
    EXPECT_EQ(frames[0].payload[3], end >> 8);
    return frames[0].payload[4];
}

TEST(SimMemory, StartsErasedWithTheRecordAndTakesBlocksWhereTheySay) {
    Rig rig;
    ASSERT_TRUE(rig.Open());
    Bytes expected(kMemorySize, 0xFF);
    expected[0xFD] = 2;
    expected[0xFE] = 3;
    expected[0xFF] = kLoader.marker;
    EXPECT_EQ(rig.device.Memory(), expected);

    const Bytes a = Filled(64, 0x40), b = Filled(96, 0x90), wrap = Filled(8, 0x22);
    rig.Exchange(BlockRequest(0x1000, a, 2));
    rig.Exchange(BlockRequest(0x1020, b, 3));     // overlaps the end of the first
    rig.Exchange(BlockRequest(0xFFFC, wrap, 0));  // 16-bit addresses wrap to 0
    std::copy(a.begin(), a.end(), expected.begin() + 0x1000);
    std::copy(b.begin(), b.end(), expected.begin() + 0x1020);
    std::copy(wrap.begin(), wrap.begin() + 4, expected.begin() + 0xFFFC);
    std::copy(wrap.begin() + 4, wrap.end(), expected.begin());
    EXPECT_EQ(rig.device.Memory(), expected);
}

TEST(SimMemory, CheckValueIsTheNegatedSumUpToTheAskedAddressInclusive) {
    Rig rig;
    ASSERT_TRUE(rig.Open());
    const Bytes data = Filled(64, 0x5A);
    rig.Exchange(BlockRequest(0x0000, data, 2));
    // Only byte 0: its negation. Bytes 0 to 63: the negated sum of the block.
    EXPECT_EQ(CheckReply(rig, 0x0000), static_cast<std::uint8_t>(0x100 - data[0]));
    const unsigned sum = std::accumulate(data.begin(), data.end(), 0u);
    EXPECT_EQ(CheckReply(rig, 0x003F), static_cast<std::uint8_t>(0x100 - sum % 256));
    // One more address takes in one erased byte.
    EXPECT_EQ(CheckReply(rig, 0x0040), static_cast<std::uint8_t>(0x100 - (sum + 0xFF) % 256));
    // All of memory: the block, 65,469 erased bytes and the record 02 03 A5.
    const unsigned all = sum + (kMemorySize - 64 - 3) * 0xFF + 2 + 3 + kLoader.marker;
    EXPECT_EQ(CheckReply(rig, 0xFFFF), static_cast<std::uint8_t>(0x100 - all % 256));
}

TEST(SimMemory, TheCarriedDemonstrationImageChecksAsItsCheckTextSays) {
    std::ifstream file(QRT_DEMO_IMAGE_FILE, std::ios::binary);
    ASSERT_TRUE(file) << QRT_DEMO_IMAGE_FILE;
    const Bytes image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(image.size(), 16640u);
    Rig rig;
    ASSERT_TRUE(rig.Open());
    for (std::size_t a = 0; a < image.size(); a += 64) {
        const auto frames = rig.Exchange(BlockRequest(
            static_cast<std::uint16_t>(a), Bytes(image.begin() + a, image.begin() + a + 64), 2));
        ASSERT_EQ(frames.size(), 1u);
        ASSERT_EQ(frames[0].payload, Bytes{0x02});
    }
    EXPECT_EQ(CheckReply(rig, 0x40FF), 0xFE);  // res/firmware/image.chk says "FE"
    // The image covered the record, so the record now holds image bytes.
    EXPECT_EQ(rig.device.CurrentVersion(), std::pair(image[0xFD], image[0xFE]));
}

Bytes VersReply(Rig& rig) {
    const auto frames = rig.Exchange({0x00, 0x02});
    EXPECT_EQ(frames.size(), 1u);
    return frames.empty() ? Bytes{} : frames[0].payload;
}

TEST(SimVersionRecord, TheRecordDecidesTheReportedCurrentVersionAlsoAfterRestarts) {
    Rig rig;
    rig.device.SetLoaderVersion(1, 7);
    rig.device.SetCurrentVersion(7, 1);
    ASSERT_TRUE(rig.Open());
    EXPECT_EQ(VersReply(rig), (Bytes{0x00, 0x02, 1, 7, 7, 1}));
    const Bytes memory = rig.device.Memory();
    EXPECT_EQ(Bytes(memory.begin() + 0xFD, memory.begin() + 0x100), (Bytes{7, 1, kLoader.marker}));

    EXPECT_EQ(rig.Exchange({0x03, 0x03, 0xFD, 0x00, 2, 10, kLoader.marker}).size(), 1u);
    EXPECT_EQ(rig.device.CurrentVersion(), (std::pair<std::uint8_t, std::uint8_t>(2, 10)));
    EXPECT_EQ(VersReply(rig), (Bytes{0x00, 0x02, 1, 7, 2, 10}));

    EXPECT_TRUE(rig.Exchange({0x00, 0x00}).empty());
    EXPECT_EQ(rig.device.Restarts(), 1);
    EXPECT_EQ(VersReply(rig), (Bytes{0x00, 0x02, 1, 7, 2, 10}));

    // A block over the record replaces it with image bytes, as an upload does.
    Bytes data(64, 0x00);
    data[0x3D] = 4;
    data[0x3E] = 9;
    rig.Exchange(BlockRequest(0x00C0, data, 2));
    EXPECT_EQ(VersReply(rig), (Bytes{0x00, 0x02, 1, 7, 4, 9}));
}

TEST(SimLoaderBytes, TheDeviceExpectsTheGreetingAndMarkerItIsTold) {
    Rig rig;
    const protocol::LoaderBytes own{{0xC3, 0x0F, 0x3C}, 0x05};
    rig.device.SetLoaderBytes(own);
    EXPECT_EQ(rig.device.Loader(), own);
    ASSERT_TRUE(rig.Open());
    // The record it holds carries its own marker.
    EXPECT_EQ(rig.device.Memory()[0xFF], 0x05);

    // Its own greeting counts; the default one is an unknown request now.
    EXPECT_TRUE(rig.Exchange({0xC3, 0x0F, 0x3C}).empty());
    EXPECT_TRUE(rig.Exchange({0x51, 0x52, 0x54}).empty());
    EXPECT_EQ(rig.device.Greetings(), 1);
    const auto requests = rig.device.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, RequestKind::Greeting);
    EXPECT_EQ(requests[1].kind, RequestKind::Unknown);
    EXPECT_EQ(DescribeRequest(requests[1].payload, own), "Unknown 51 52 54");

    // A record with another marker is refused and leaves the record as it was; one with its own
    // is written and acknowledged.
    auto frames = rig.Exchange({0x03, 0x03, 0xFD, 0x00, 2, 10, 0xA5});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, Bytes{SimDevice::kReplyRecordRefused});
    EXPECT_EQ(VersReply(rig), (Bytes{0x00, 0x02, 1, 5, 2, 3}));
    const Bytes memory = rig.device.Memory();
    EXPECT_EQ(Bytes(memory.begin() + 0xFD, memory.begin() + 0x100), (Bytes{2, 3, 0x05}));
    frames = rig.Exchange({0x03, 0x03, 0xFD, 0x00, 2, 10, 0x05});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, Bytes{0x04});
    EXPECT_EQ(VersReply(rig), (Bytes{0x00, 0x02, 1, 5, 2, 10}));
    EXPECT_EQ(DescribeRequest(Bytes{0x03, 0x03, 0xFD, 0x00, 2, 10, 0xA5}, own),
              "WriteVers 2.10 marker 0xA5");
}

TEST(SimRequests, GreetingsAndRestartsAreCountedAndEveryRequestRecordedInOrder) {
    Rig rig;
    ASSERT_TRUE(rig.Open());
    const Bytes greeting(kLoader.greeting.begin(), kLoader.greeting.end());
    // Two frames in one write, as a burst on the wire.
    Bytes wire = Concat(EncodeFrame(greeting), EncodeFrame(Bytes{0x00, 0x02}));
    wire = Concat(wire, EncodeFrame(Bytes{0x00, 0x00}));
    std::uint32_t written = 0;
    ASSERT_EQ(rig.device.Write(wire.data(), static_cast<std::uint32_t>(wire.size()), &written),
              kFtOk);
    rig.clock.Advance(3ms);
    rig.Send({0x00, 0x00});
    const auto requests = rig.device.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].kind, RequestKind::Greeting);
    EXPECT_EQ(requests[1].kind, RequestKind::ReadVers);
    EXPECT_EQ(requests[2].kind, RequestKind::Reset);
    EXPECT_EQ(requests[3].time - requests[0].time, 3ms);
    EXPECT_EQ(rig.device.Greetings(), 1);
    EXPECT_EQ(rig.device.Restarts(), 2);
}

TEST(SimRequests, BadAndOverlongRequestFramesAreDroppedAndLogged) {
    Rig rig;
    std::vector<std::string> log;
    rig.device.SetWireLog([&](std::string_view line) { log.emplace_back(line); });
    ASSERT_TRUE(rig.Open());
    // 00 02 with checksum FD instead of FE.
    const Bytes bad{0x0F, 0x0F, 0x00, 0x02, 0xFD, 0x04};
    // 252 payload bytes: one stored byte more than a request can hold.
    const Bytes overlong = EncodeFrame(Filled(252, 0x30));
    const Bytes good = EncodeFrame(Bytes{0x00, 0x02});
    const Bytes wire = Concat(Concat(bad, overlong), good);
    std::uint32_t written = 0;
    ASSERT_EQ(rig.device.Write(wire.data(), static_cast<std::uint32_t>(wire.size()), &written),
              kFtOk);
    EXPECT_EQ(written, wire.size());

    const auto dropped = rig.device.DroppedFrames();
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_EQ(dropped[0].reason, SimDevice::DroppedFrame::Reason::BadChecksum);
    EXPECT_EQ(dropped[0].stored, (Bytes{0x00, 0x02, 0xFD}));
    EXPECT_EQ(dropped[1].reason, SimDevice::DroppedFrame::Reason::Overlong);
    EXPECT_EQ(dropped[1].stored.size(), kRequestCapacity);
    // Only the good frame after them is carried out.
    const auto frames = DecodeAll(rig.Drain());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, (Bytes{0x00, 0x02, 1, 5, 2, 3}));
    ASSERT_EQ(rig.device.Requests().size(), 1u);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "Dropped frame (bad checksum) | 00 02 FD");
    EXPECT_EQ(log[1].rfind("Dropped frame (overlong) | 30 37 3E", 0), 0u) << log[1];
    EXPECT_EQ(log[2], "ReadVers | 00 02");
}

TEST(SimRequests, AFrameSplitAcrossWritesIsStillOneRequest) {
    Rig rig;
    ASSERT_TRUE(rig.Open());
    const Bytes frame = EncodeFrame(BlockRequest(0x0200, Filled(64, 0x0F), 2));
    std::uint32_t written = 0;
    for (std::uint8_t b : frame) ASSERT_EQ(rig.device.Write(&b, 1, &written), kFtOk);
    ASSERT_EQ(rig.device.Requests().size(), 1u);
    EXPECT_EQ(DecodeAll(rig.Drain()).size(), 1u);
}

// --- the driver calls ---

TEST(SimDriver, CountsAttachedDevicesAndOpensOnlyOursByItsExactDescription) {
    struct Case {
        const char* plan;
        bool plugged;
        std::uint32_t count;
    };
    for (const Case& c : {Case{"", true, 1}, Case{"other-device", true, 2}, Case{"absent", true, 0},
                          Case{"absent,other-device", true, 1}, Case{"", false, 0},
                          Case{"other-device", false, 1}}) {
        SCOPED_TRACE(std::string(c.plan) + (c.plugged ? " plugged" : " unplugged"));
        Rig rig(c.plan);
        if (!c.plugged) rig.device.Unplug();
        std::uint32_t count = 99;
        EXPECT_EQ(rig.device.ListDevices(&count), kFtOk);
        EXPECT_EQ(count, c.count);
        // The extra device is counted but never opened in our name.
        EXPECT_EQ(rig.device.OpenEx(FaultPlan::kOtherDeviceDescription), kFtDeviceNotFound);
        const bool ours = c.plugged && std::string_view(c.plan).find("absent") == std::string::npos;
        EXPECT_EQ(rig.device.OpenEx("QRT USB Interface"), ours ? kFtOk : kFtDeviceNotFound);
    }

    Rig rig;
    EXPECT_EQ(rig.device.ListDevices(nullptr), kFtInvalidParameter);
    EXPECT_EQ(rig.device.OpenEx(nullptr), kFtInvalidParameter);
    EXPECT_EQ(rig.device.OpenEx("QRT USB Interface "), kFtDeviceNotFound);
    EXPECT_EQ(rig.device.OpenEx("qrt usb interface"), kFtDeviceNotFound);
    EXPECT_EQ(rig.device.OpenEx("QRT USB Interface"), kFtOk);
    EXPECT_EQ(rig.device.OpenEx("QRT USB Interface"), kFtDeviceNotOpened);  // already open
    EXPECT_TRUE(rig.device.IsOpen());

    Rig renamed;
    renamed.device.SetDescription("QRT USB Interface B");
    EXPECT_EQ(renamed.device.OpenEx("QRT USB Interface"), kFtDeviceNotFound);
    EXPECT_EQ(renamed.device.OpenEx("QRT USB Interface B"), kFtOk);
}

TEST(SimDriver, EveryCallOnAClosedHandleFailsWithInvalidHandle) {
    Rig rig;
    std::uint8_t buffer[8] = {};
    std::uint32_t n = 0;
    auto all = [&] {
        return std::vector<FtStatus>{
            rig.device.SetTimeouts(100, 100), rig.device.ResetDevice(),
            rig.device.GetQueueStatus(&n),    rig.device.Read(buffer, 1, &n),
            rig.device.Write(buffer, 1, &n),  rig.device.Close()};
    };
    EXPECT_EQ(all(), std::vector<FtStatus>(6, kFtInvalidHandle));  // never opened
    ASSERT_TRUE(rig.Open());
    EXPECT_EQ(rig.device.Close(), kFtOk);
    EXPECT_FALSE(rig.device.IsOpen());
    EXPECT_EQ(all(), std::vector<FtStatus>(6, kFtInvalidHandle));  // closed
}

TEST(SimDriver, UnpluggingStalesTheHandleUntilItIsClosedAndReopened) {
    Rig rig;
    ASSERT_TRUE(rig.Open());
    ASSERT_EQ(rig.Send({0x00, 0x02}), kFtOk);
    ASSERT_GT(rig.Queued(), 0u);
    rig.device.Unplug();
    EXPECT_FALSE(rig.device.Plugged());
    EXPECT_FALSE(rig.device.Attached());
    std::uint8_t buffer[8] = {};
    std::uint32_t n = 0;
    // The vendor's driver's statuses on a stale handle: the counts read 0; the time-outs are
    // kept on the host's side, so setting them still works.
    n = 99;
    EXPECT_EQ(rig.device.GetQueueStatus(&n), kFtIoError);
    EXPECT_EQ(n, 0u);
    n = 99;
    EXPECT_EQ(rig.device.Read(buffer, 1, &n), kFtIoError);
    EXPECT_EQ(n, 0u);
    n = 99;
    EXPECT_EQ(rig.device.Write(buffer, 1, &n), kFtIoError);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(rig.device.SetTimeouts(1, 1), kFtOk);
    EXPECT_EQ(rig.device.ResetDevice(), kFtIoError);
    EXPECT_EQ(rig.device.ListDevices(&n), kFtOk);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(rig.device.OpenEx("QRT USB Interface"), kFtDeviceNotFound);

    // Back on the bus, the old handle stays stale; closing it and opening again works.
    rig.device.Plug();
    EXPECT_TRUE(rig.device.Attached());
    EXPECT_EQ(rig.device.GetQueueStatus(&n), kFtIoError);
    EXPECT_EQ(rig.device.Close(), kFtOk);
    ASSERT_TRUE(rig.Open());
    EXPECT_EQ(rig.Queued(), 0u);  // the reply queued before the unplug is gone
    EXPECT_EQ(VersReply(rig), (Bytes{0x00, 0x02, 1, 5, 2, 3}));
    EXPECT_EQ(rig.device.Opens(), 2);
}

// A production line's plug cycle: the next unit on the port is another one, fresh from the
// factory, under its own serial number, and the plan's numbered faults come again for it.
TEST(SimDriver, APlugCycleBringsAFreshUnitUnderItsOwnSerialNumber) {
    Rig rig("noreply-block:1");
    rig.device.SetCurrentVersion(1, 9);
    ASSERT_TRUE(rig.Open());
    ASSERT_EQ(rig.Exchange(BlockRequest(0x0000, Filled(64, 1), 2)).size(), 1u);
    EXPECT_TRUE(rig.Exchange(BlockRequest(0x0040, Filled(64, 1), 2)).empty());  // block 1
    ASSERT_EQ(rig.Exchange({0x03, 0x03, 0xFD, 0x00, 0x02, 0x0A, kLoader.marker}).size(), 1u);
    ASSERT_EQ(rig.Send({0x00, 0x00}), kFtOk);
    ASSERT_EQ(rig.device.Restarts(), 1);

    rig.device.PlugNewUnit("QRT00002");
    EXPECT_TRUE(rig.device.Plugged());
    EXPECT_TRUE(rig.device.Attached());
    std::uint32_t n = 0;
    EXPECT_EQ(rig.device.GetQueueStatus(&n), kFtIoError);  // the old unit's handle is stale
    std::vector<FtDeviceInfo> listed;
    ASSERT_EQ(rig.device.ListDeviceInfo(&listed), kFtOk);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].serialNumber, "QRT00002");
    EXPECT_EQ(listed[0].location, "0x1");
    EXPECT_TRUE(rig.device.Requests().empty());
    EXPECT_EQ(rig.device.Restarts(), 0);
    EXPECT_EQ(rig.device.Opens(), 0);
    Bytes factory(kMemorySize, 0xFF);
    factory[protocol::kRecordAddress] = 1;
    factory[protocol::kRecordAddress + 1] = 9;
    factory[protocol::kRecordAddress + 2] = kLoader.marker;
    EXPECT_EQ(rig.device.Memory(), factory);

    EXPECT_EQ(rig.device.Close(), kFtOk);
    EXPECT_EQ(rig.device.OpenBySerial("QRT00001"), kFtDeviceNotFound);
    ASSERT_EQ(rig.device.OpenBySerial("QRT00002"), kFtOk);
    EXPECT_EQ(VersReply(rig), (Bytes{0x00, 0x02, 1, 5, 1, 9}));
    ASSERT_EQ(rig.Exchange(BlockRequest(0x0000, Filled(64, 1), 2)).size(), 1u);
    EXPECT_TRUE(rig.Exchange(BlockRequest(0x0040, Filled(64, 1), 2)).empty());
}

TEST(SimDriver, ReadsTakeWhatIsReadableAndAChipResetClearsTheQueue) {
    Rig rig;
    ASSERT_TRUE(rig.Open());
    EXPECT_EQ(rig.device.SetTimeouts(100, 100), kFtOk);
    EXPECT_EQ(rig.device.Timeouts(), (std::pair<std::uint32_t, std::uint32_t>(100, 100)));
    ASSERT_EQ(rig.Send({0x00, 0x02}), kFtOk);
    const Bytes frame = EncodeFrame(Bytes{0x00, 0x02, 1, 5, 2, 3});
    ASSERT_EQ(rig.Queued(), frame.size());
    std::uint8_t buffer[64] = {};
    std::uint32_t got = 0;
    ASSERT_EQ(rig.device.Read(buffer, 3, &got), kFtOk);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(Bytes(buffer, buffer + 3), Bytes(frame.begin(), frame.begin() + 3));
    ASSERT_EQ(rig.device.Read(buffer, 64, &got), kFtOk);  // more asked than there is
    EXPECT_EQ(got, frame.size() - 3);
    EXPECT_EQ(Bytes(buffer, buffer + got), Bytes(frame.begin() + 3, frame.end()));
    ASSERT_EQ(rig.device.Read(buffer, 64, &got), kFtOk);
    EXPECT_EQ(got, 0u);

    // A reset drops queued replies, readable or still on their way, and a half request.
    Rig slow("latency:50");
    ASSERT_TRUE(slow.Open());
    ASSERT_EQ(slow.Send({0x00, 0x02}), kFtOk);
    ASSERT_EQ(slow.Send({0x00, 0x02}), kFtOk);
    slow.clock.Advance(50ms);
    ASSERT_GT(slow.Queued(), 0u);
    const Bytes half = EncodeFrame(Bytes{0x00, 0x02});
    std::uint32_t written = 0;
    ASSERT_EQ(slow.device.Write(half.data(), 3, &written), kFtOk);
    EXPECT_EQ(slow.device.ResetDevice(), kFtOk);
    EXPECT_EQ(slow.device.ChipResets(), 1);
    slow.clock.Advance(100ms);
    EXPECT_EQ(slow.Queued(), 0u);
    ASSERT_EQ(slow.device.Write(half.data() + 3, 3, &written), kFtOk);  // the rest alone
    EXPECT_EQ(slow.device.Requests().size(), 2u);
    slow.clock.Advance(100ms);
    EXPECT_EQ(slow.Queued(), 0u);
}

// --- faults that spoil replies ---

// What became of one reply, compared with a healthy device's reply to the same request.
std::string Outcome(const std::vector<Frame>& frames, const Bytes& healthy) {
    if (frames.empty()) return "none";
    if (frames.size() > 1) return "many";
    const Frame& f = frames[0];
    if (f.result == FrameDecoder::Result::BadChecksum) return "sum";
    if (f.result == FrameDecoder::Result::Overlong) return "long";
    if (f.payload == healthy) return "ok";
    Bytes flipped = healthy;
    flipped[0] ^= 0x80;
    if (f.payload == flipped) return "ack";
    Bytes checkPlusOne = healthy;
    if (checkPlusOne.size() == 5) {
        ++checkPlusOne[4];
        if (f.payload == checkPlusOne) return "check+1";
    }
    return "other " + protocol::HexBytes(f.payload);
}

// An upload as the window makes it, shortened to four blocks: greeting, version query, blocks
// 0 to 3, check, record, version query, restart.
std::vector<Bytes> Session() {
    std::vector<Bytes> s{{kLoader.greeting.begin(), kLoader.greeting.end()}, {0x00, 0x02}};
    for (std::uint16_t i = 0; i < 4; ++i) {
        s.push_back(BlockRequest(static_cast<std::uint16_t>(i * 64), Filled(64, i), 2));
    }
    s.push_back({0x01, 0x01, 0xFF, 0x00, 0x00});
    s.push_back({0x03, 0x03, 0xFD, 0x00, 2, 10, kLoader.marker});
    s.push_back({0x00, 0x02});
    s.push_back({0x00, 0x00});
    return s;
}

// The outcomes of the eight requests that get replies, space-separated.
std::string RunSession(std::string_view plan) {
    Rig healthy, rig(plan);
    EXPECT_TRUE(healthy.Open());
    EXPECT_TRUE(rig.Open());
    std::string outcomes;
    for (const Bytes& request : Session()) {
        const auto reference = healthy.Exchange(request);
        const auto frames = rig.Exchange(request);
        if (reference.empty()) {
            EXPECT_TRUE(frames.empty()) << DescribeRequest(request, kLoader);
            continue;
        }
        if (!outcomes.empty()) outcomes += ' ';
        outcomes += Outcome(frames, reference[0].payload);
    }
    EXPECT_EQ(rig.device.Greetings(), 1);
    EXPECT_EQ(rig.device.Restarts(), 1);
    return outcomes;
}

struct SessionCase {
    const char* plan;
    //  vers  b0  b1  b2  b3  check  record  vers
    const char* outcomes;
};

void PrintTo(const SessionCase& c, std::ostream* os) { *os << '"' << c.plan << '"'; }

class ReplyFaults : public ::testing::TestWithParam<SessionCase> {};

TEST_P(ReplyFaults, SpoilExactlyTheRepliesTheyName) {
    EXPECT_EQ(RunSession(GetParam().plan), GetParam().outcomes);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, ReplyFaults,
    ::testing::Values(
        SessionCase{"", "ok ok ok ok ok ok ok ok"},
        SessionCase{"silence", "none none none none none none none none"},
        SessionCase{"noreply-block:0", "ok none ok ok ok ok ok ok"},
        SessionCase{"noreply-block:2", "ok ok ok none ok ok ok ok"},
        SessionCase{"noreply-vers:1", "none ok ok ok ok ok ok ok"},
        SessionCase{"noreply-vers:2", "ok ok ok ok ok ok ok none"},
        SessionCase{"noreply-check:1", "ok ok ok ok ok none ok ok"},
        SessionCase{"noreply-record:1", "ok ok ok ok ok ok none ok"},
        SessionCase{"noreply-reply:3", "ok ok none ok ok ok ok ok"},
        SessionCase{"badsum-block:1", "ok ok sum ok ok ok ok ok"},
        SessionCase{"badsum-reply:8", "ok ok ok ok ok ok ok sum"},
        SessionCase{"badsum-vers:1", "sum ok ok ok ok ok ok ok"},
        SessionCase{"badack-block:3", "ok ok ok ok ack ok ok ok"},
        SessionCase{"badack-record:1", "ok ok ok ok ok ok ack ok"},
        SessionCase{"badack-vers:2", "ok ok ok ok ok ok ok ack"},
        SessionCase{"badcheck", "ok ok ok ok ok check+1 ok ok"},
        SessionCase{"overlong-reply:6", "ok ok ok ok ok long ok ok"},
        SessionCase{"overlong-block:0", "ok long ok ok ok ok ok ok"},
        SessionCase{"junk", "ok ok ok ok ok ok ok ok"},
        SessionCase{"dup-record:1", "ok ok ok ok ok ok many ok"},
        SessionCase{"dup-block:2,junk", "ok ok ok many ok ok ok ok"},
        // A late reply holds back the replies behind it, as on a serial line.
        SessionCase{"late-check:1", "ok ok ok ok ok none none none"},
        SessionCase{"late-reply:1", "none none none none none none none none"},
        SessionCase{"noreply-block:1,badsum-block:2,badack-check:1", "ok ok none sum ok ack ok ok"},
        // A reply spoiled twice: no reply wins; a wrong code still gets a wrong checksum.
        SessionCase{"noreply-block:0,badsum-reply:2", "ok none ok ok ok ok ok ok"},
        SessionCase{"badack-block:0,badsum-block:0", "ok sum ok ok ok ok ok ok"}),
    [](const auto& info) { return NameFrom(info.param.plan, info.index); });

TEST(ReplyFaultDetails, SpoiledFramesAreWhatTheirNamesSay) {
    // Bad checksum: the payload is intact, the checksum off by one, escaped where it must be.
    // 00 02 01 05 02 03 sums to 0x0D, checksum F3; F4 goes out plain.
    Rig bad("badsum-vers:1");
    ASSERT_TRUE(bad.Open());
    ASSERT_EQ(bad.Send({0x00, 0x02}), kFtOk);
    EXPECT_EQ(bad.Drain(),
              (Bytes{0x0F, 0x0F, 0x00, 0x02, 0x01, 0x05, 0x05, 0x02, 0x03, 0xF4, 0x04}));
    // A checksum that is a framing value loses its escape; a wrong one that is gets one.
    // Versions 1.0 and 249.0: the reply sums to 0xFC, checksum 04, wrong 05.
    Rig esc("badsum-vers:1");
    esc.device.SetLoaderVersion(1, 0);
    esc.device.SetCurrentVersion(0xF9, 0);
    ASSERT_TRUE(esc.Open());
    ASSERT_EQ(esc.Send({0x00, 0x02}), kFtOk);
    EXPECT_EQ(esc.Drain(),
              (Bytes{0x0F, 0x0F, 0x00, 0x02, 0x01, 0x00, 0xF9, 0x00, 0x05, 0x05, 0x04}));
    // A wrong code and a wrong checksum together: 82, checksum 7E, wrong 7F.
    Rig ack("badack-block:0,badsum-block:0");
    ASSERT_TRUE(ack.Open());
    ASSERT_EQ(ack.Send(BlockRequest(0, Filled(64, 0), 2)), kFtOk);
    EXPECT_EQ(ack.Drain(), (Bytes{0x0F, 0x0F, 0x82, 0x7F, 0x04}));

    // Junk: the stray bytes come before every reply frame and never open a frame.
    Rig junk("junk");
    ASSERT_TRUE(junk.Open());
    ASSERT_EQ(junk.Send({0x00, 0x02}), kFtOk);
    ASSERT_EQ(junk.Send({0x00, 0x02}), kFtOk);
    const Bytes frame = EncodeFrame(Bytes{0x00, 0x02, 1, 5, 2, 3});
    const Bytes once = Concat(Bytes(FaultPlan::kJunk.begin(), FaultPlan::kJunk.end()), frame);
    EXPECT_EQ(junk.Drain(), Concat(once, once));

    // Overlong: the reply padded to 251 payload bytes, one stored byte past the receive area.
    Rig longer("overlong-reply:1");
    ASSERT_TRUE(longer.Open());
    ASSERT_EQ(longer.Send({0x00, 0x02}), kFtOk);
    const Bytes wire = longer.Drain();
    Bytes padded{0x00, 0x02, 1, 5, 2, 3};
    padded.resize(kRxAreaSize, 0);
    EXPECT_EQ(wire, EncodeFrame(padded));
    FrameDecoder roomy(FrameDecoder::kAreaCapacity);
    FrameDecoder::Result last = FrameDecoder::Result::NeedMore;
    for (std::uint8_t b : wire) last = roomy.Feed(b);
    EXPECT_EQ(last, FrameDecoder::Result::Good);  // a good frame, only too long
    EXPECT_EQ(roomy.Stored(), kRxAreaSize + 1);
}

// --- faults in time and on the bus ---

TEST(TimeFaults, LatencyHoldsEachReplyBackFromItsRequest) {
    Rig rig("latency:5");
    ASSERT_TRUE(rig.Open());
    ASSERT_EQ(rig.Send({0x00, 0x02}), kFtOk);
    const std::size_t length = EncodeFrame(Bytes{0x00, 0x02, 1, 5, 2, 3}).size();
    EXPECT_EQ(rig.Queued(), 0u);
    rig.clock.Advance(4ms);
    EXPECT_EQ(rig.Queued(), 0u);
    rig.clock.Advance(1ms);
    EXPECT_EQ(rig.Queued(), length);
    // The next request's reply is due 5 ms after that request, not after the first.
    rig.clock.Advance(10ms);
    ASSERT_EQ(rig.Send({0x00, 0x02}), kFtOk);
    rig.clock.Advance(4ms);
    EXPECT_EQ(rig.Queued(), length);
    rig.clock.Advance(1ms);
    EXPECT_EQ(rig.Queued(), 2 * length);
    EXPECT_EQ(DecodeAll(rig.Drain()).size(), 2u);
}

TEST(TimeFaults, ZeroLatencyByDefault) {
    Rig rig;
    ASSERT_TRUE(rig.Open());
    ASSERT_EQ(rig.Send({0x00, 0x02}), kFtOk);
    EXPECT_EQ(rig.Queued(), EncodeFrame(Bytes{0x00, 0x02, 1, 5, 2, 3}).size());
}

TEST(TimeFaults, PiecesArriveSpacedAndInOrderAcrossReplies) {
    Rig rig("pieces:4/3,latency:1");
    ASSERT_TRUE(rig.Open());
    ASSERT_EQ(rig.Send({0x00, 0x02}), kFtOk);  // an 11-byte frame: pieces at 1, 4, 7 ms
    ASSERT_EQ(rig.Send(BlockRequest(0, Filled(64, 0), 2)), kFtOk);  // 5 bytes
    std::vector<std::uint32_t> readable;
    for (int ms = 0; ms <= 10; ++ms) {
        readable.push_back(rig.Queued());
        rig.clock.Advance(1ms);
    }
    // The block reply was due at 1 and 4 ms but waits behind the version reply's last piece.
    EXPECT_EQ(readable, (std::vector<std::uint32_t>{0, 4, 4, 4, 8, 8, 8, 16, 16, 16, 16}));
    const auto frames = DecodeAll(rig.Drain());
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].payload, (Bytes{0x00, 0x02, 1, 5, 2, 3}));
    EXPECT_EQ(frames[1].payload, Bytes{0x02});
}

TEST(TimeFaults, AppearAfterKeepsTheDeviceOffTheBusUntilItsTime) {
    Rig rig("appear-after:50");
    std::uint32_t count = 9;
    ASSERT_EQ(rig.device.ListDevices(&count), kFtOk);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(rig.device.OpenEx("QRT USB Interface"), kFtDeviceNotFound);
    rig.clock.Advance(49ms);
    ASSERT_EQ(rig.device.ListDevices(&count), kFtOk);
    EXPECT_EQ(count, 0u);
    rig.clock.Advance(1ms);
    ASSERT_TRUE(rig.Open());
    EXPECT_EQ(VersReply(rig), (Bytes{0x00, 0x02, 1, 5, 2, 3}));
}

TEST(TimeFaults, ALateReplyComesWhenItsCommandHasGivenUp) {
    Rig rig("late-vers:1");
    ASSERT_TRUE(rig.Open());
    ASSERT_EQ(rig.Send({0x00, 0x02}), kFtOk);
    rig.clock.Advance(FaultPlan::kLateReply - 1ms);
    EXPECT_EQ(rig.Queued(), 0u);
    rig.clock.Advance(1ms);
    const auto frames = DecodeAll(rig.Drain());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, (Bytes{0x00, 0x02, 1, 5, 2, 3}));
    // Only the one named: the next query is answered at once.
    EXPECT_EQ(rig.Exchange({0x00, 0x02}).size(), 1u);
}

TEST(TimeFaults, AFloodNeverLetsTheQueueRunDryYetRepliesComeWholeFirst) {
    Rig rig("flood");
    ASSERT_TRUE(rig.Open());
    EXPECT_EQ(rig.Queued(), FaultPlan::kFloodBacklog);
    ASSERT_EQ(rig.Send({0x00, 0x02}), kFtOk);
    const Bytes reply = EncodeFrame(Bytes{0x00, 0x02, 1, 5, 2, 3});
    EXPECT_EQ(rig.Queued(), reply.size() + FaultPlan::kFloodBacklog);
    Bytes got(reply.size() + 3);
    std::uint32_t n = 0;
    ASSERT_EQ(rig.device.Read(got.data(), static_cast<std::uint32_t>(got.size()), &n), kFtOk);
    EXPECT_EQ(n, got.size());
    EXPECT_EQ(got, Concat(reply, Bytes(3, FaultPlan::kFloodByte)));
    // Byte by byte, as the link reads, it goes on without end.
    for (int i = 0; i < 1000; ++i) {
        std::uint8_t b = 0xAA;
        ASSERT_EQ(rig.device.Read(&b, 1, &n), kFtOk);
        ASSERT_EQ(n, 1u);
        ASSERT_EQ(b, FaultPlan::kFloodByte);
    }
    EXPECT_EQ(rig.Queued(), FaultPlan::kFloodBacklog);
}

TEST(TimeFaults, UnplugAtAWriteLosesThatFrameAndComesBackLater) {
    // Write 1 the greeting, write 2 a query, write 3 the block that is lost.
    Rig rig("unplug-write:3/100");
    ASSERT_TRUE(rig.Open());
    ASSERT_EQ(rig.Send({kLoader.greeting.begin(), kLoader.greeting.end()}), kFtOk);
    ASSERT_EQ(rig.Exchange({0x00, 0x02}).size(), 1u);
    EXPECT_EQ(rig.Send(BlockRequest(0, Filled(64, 1), 2)), kFtIoError);
    std::uint32_t n = 0;
    EXPECT_EQ(rig.device.GetQueueStatus(&n), kFtIoError);
    EXPECT_FALSE(rig.device.Attached());
    EXPECT_EQ(rig.device.Memory()[0], 0xFF);  // the block never reached the loader
    EXPECT_EQ(rig.device.Requests().size(), 2u);
    rig.clock.Advance(100ms);
    EXPECT_TRUE(rig.device.Attached());
    EXPECT_EQ(rig.device.Close(), kFtOk);
    ASSERT_TRUE(rig.Open());
    // Writes go on counting: the next one is write 4 and is taken.
    ASSERT_EQ(rig.Exchange(BlockRequest(0, Filled(64, 1), 2)).size(), 1u);
    EXPECT_EQ(rig.device.Memory()[0], Filled(64, 1)[0]);
}

TEST(TimeFaults, AbsentNeverAppears) {
    Rig rig("absent");
    rig.device.Plug();
    rig.clock.Advance(std::chrono::hours(1));
    std::uint32_t count = 9;
    ASSERT_EQ(rig.device.ListDevices(&count), kFtOk);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(rig.device.OpenEx("QRT USB Interface"), kFtDeviceNotFound);
}

TEST(TimeFaults, UnplugAtABlockDropsItAndComesBackLater) {
    Rig rig("unplug-block:2/100");
    ASSERT_TRUE(rig.Open());
    for (std::uint16_t i = 0; i < 2; ++i) {
        const auto frames = rig.Exchange(BlockRequest(i * 64, Filled(64, 1), 2));
        ASSERT_EQ(frames.size(), 1u);
    }
    ASSERT_EQ(rig.Send(BlockRequest(128, Filled(64, 1), 2)), kFtOk);
    std::uint32_t n = 0;
    EXPECT_EQ(rig.device.GetQueueStatus(&n), kFtIoError);
    EXPECT_TRUE(rig.device.Plugged());  // the cable is in; the device is off the bus
    EXPECT_FALSE(rig.device.Attached());
    ASSERT_EQ(rig.device.ListDevices(&n), kFtOk);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(rig.device.Memory()[128], 0xFF);  // block 2 was not stored
    EXPECT_EQ(rig.device.Requests().size(), 3u);

    rig.clock.Advance(99ms);
    ASSERT_EQ(rig.device.ListDevices(&n), kFtOk);
    EXPECT_EQ(n, 0u);
    rig.clock.Advance(1ms);
    ASSERT_EQ(rig.device.ListDevices(&n), kFtOk);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(rig.device.GetQueueStatus(&n), kFtIoError);  // the old handle stays stale
    EXPECT_EQ(rig.device.Close(), kFtOk);
    ASSERT_TRUE(rig.Open());
    // Counting goes on: the next block is block 3, acknowledged and stored.
    ASSERT_EQ(rig.Exchange(BlockRequest(192, Filled(64, 1), 2)).size(), 1u);
    EXPECT_EQ(rig.device.Memory()[192], Filled(64, 1)[0]);
}

// --- the chip's latency timer ---

// The reply waits in the chip until the timer runs out: 16 ms after the open, then what the set
// call chose; a reset restarts the timer, a new open brings the chip's default back.
TEST(ChipTimer, AReplyBecomesReadableOnlyWhenTheChipsTimerRunsOut) {
    Rig rig("", true);
    ASSERT_TRUE(rig.Open());
    EXPECT_EQ(rig.device.LatencyTimer(), 16ms);
    rig.clock.Advance(1ms);
    ASSERT_EQ(rig.Send({0x00, 0x02}), kFtOk);
    rig.clock.Advance(14ms);
    EXPECT_EQ(rig.Queued(), 0u);  // 15 ms after the open
    rig.clock.Advance(1ms);
    EXPECT_EQ(DecodeAll(rig.Drain()).size(), 1u);

    // 2 ms from now on: a reply written 0.5 ms after the set waits 1.5 ms.
    EXPECT_EQ(rig.device.SetLatencyTimer(2), kFtOk);
    std::uint8_t ms = 0;
    ASSERT_EQ(rig.device.GetLatencyTimer(&ms), kFtOk);
    EXPECT_EQ(ms, 2);
    rig.clock.Advance(500us);
    ASSERT_EQ(rig.Send({0x00, 0x02}), kFtOk);
    rig.clock.Advance(1400us);
    EXPECT_EQ(rig.Queued(), 0u);
    rig.clock.Advance(100us);
    EXPECT_EQ(rig.Queued(), 11u);
    rig.Drain();

    // The reset restarts the timer: 1.9 ms after it nothing, at 2 ms the reply.
    rig.clock.Advance(1300us);
    EXPECT_EQ(rig.device.ResetDevice(), kFtOk);
    ASSERT_EQ(rig.Send({0x00, 0x02}), kFtOk);
    rig.clock.Advance(1900us);
    EXPECT_EQ(rig.Queued(), 0u);
    rig.clock.Advance(100us);
    EXPECT_EQ(rig.Queued(), 11u);

    // The chip keeps its timer across opens, as through the vendor's driver, which reads it at
    // the open but does not set it; only leaving the bus brings back the power-on 16 ms.
    EXPECT_EQ(rig.device.Close(), kFtOk);
    ASSERT_TRUE(rig.Open());
    EXPECT_EQ(rig.device.LatencyTimer(), 2ms);
    rig.device.Unplug();
    rig.device.Plug();
    EXPECT_EQ(rig.device.Close(), kFtOk);
    ASSERT_TRUE(rig.Open());
    EXPECT_EQ(rig.device.LatencyTimer(), 16ms);
}

// As through the vendor's driver, every value reaches the chip, which takes 0 as 1 ms.
TEST(ChipTimer, SetAndGetPassEveryValueToTheChipAndNeedALiveHandle) {
    Rig rig("", true);
    std::uint8_t ms = 0;
    EXPECT_EQ(rig.device.SetLatencyTimer(2), kFtInvalidHandle);
    EXPECT_EQ(rig.device.GetLatencyTimer(&ms), kFtInvalidHandle);
    ASSERT_TRUE(rig.Open());
    EXPECT_EQ(rig.device.GetLatencyTimer(nullptr), kFtInvalidParameter);
    for (const auto& [set, chip] : {std::pair{0, 1}, {1, 1}, {2, 2}, {16, 16}, {255, 255}}) {
        EXPECT_EQ(rig.device.SetLatencyTimer(static_cast<std::uint8_t>(set)), kFtOk) << set;
        ASSERT_EQ(rig.device.GetLatencyTimer(&ms), kFtOk);
        EXPECT_EQ(ms, chip) << set;
    }
    rig.device.Unplug();
    EXPECT_EQ(rig.device.SetLatencyTimer(2), kFtIoError);
}

// A reply longer than a packet: the chip sends its full 62-byte packets at once, but the
// driver's 4,096-byte bulk-in transfer ends only at the short packet the timer sends, so the
// reply becomes readable whole, at the timer (as through the vendor's driver).
TEST(ChipTimer, ALongReplyBecomesReadableWholeAtTheTimer) {
    Rig rig("overlong-reply:1", true);
    ASSERT_TRUE(rig.Open());
    ASSERT_EQ(rig.device.SetLatencyTimer(10), kFtOk);
    ASSERT_EQ(rig.Send({0x00, 0x02}), kFtOk);
    EXPECT_EQ(rig.Queued(), 0u);
    rig.clock.Advance(9ms);
    EXPECT_EQ(rig.Queued(), 0u);
    rig.clock.Advance(1ms);
    const std::uint32_t all = rig.Queued();
    EXPECT_GT(all, 4u * 62u);
    const auto frames = DecodeAll(rig.Drain());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].result, FrameDecoder::Result::Overlong);
}

// The USB face: packets asked for by the host itself, and every call failing once the device has
// left the bus in the generation it names.
TEST(ChipOnTheBus, PacketsComeAtTheTimerAndAStaleGenerationFails) {
    Rig rig("unplug-block:0/10", true);
    const std::uint64_t gen = rig.device.BusGeneration();
    const SimDevice::TimePoint t0 = rig.device.Now();
    ASSERT_TRUE(rig.device.UsbReset(gen));
    ASSERT_TRUE(rig.device.UsbSetLatencyTimer(gen, 0));  // taken as 1 ms
    EXPECT_EQ(rig.device.UsbLatencyTimer(gen), 1);
    ASSERT_TRUE(rig.device.UsbSetLatencyTimer(gen, 4));
    const Bytes frame = EncodeFrame(Bytes{0x00, 0x02});
    ASSERT_TRUE(rig.device.UsbWrite(gen, frame));
    EXPECT_EQ(rig.device.UsbPacketDue(gen, t0), t0 + 4ms);
    const auto data = rig.device.UsbSendPacket(gen, t0 + 4ms, 62);
    ASSERT_TRUE(data);
    EXPECT_EQ(DecodeAll(*data).size(), 1u);
    EXPECT_EQ(rig.device.ChipResets(), 1);

    // Block 0 takes the device off the bus; it comes back as a new enumeration, from power-on.
    ASSERT_TRUE(rig.device.UsbWrite(gen, EncodeFrame(BlockRequest(0, Filled(64, 3), 2))));
    EXPECT_FALSE(rig.device.UsbPacketDue(gen, t0));
    EXPECT_FALSE(rig.device.UsbWrite(gen, frame));
    rig.clock.Advance(10ms);
    const std::uint64_t next = rig.device.BusGeneration();
    EXPECT_NE(next, gen);
    EXPECT_FALSE(rig.device.UsbReset(gen));
    EXPECT_FALSE(rig.device.UsbLatencyTimer(gen));
    EXPECT_EQ(rig.device.UsbLatencyTimer(next), 16);
    EXPECT_TRUE(rig.device.UsbPurgeReceive(next));
    EXPECT_TRUE(rig.device.UsbPurgeTransmit(next));
}

}  // namespace
}  // namespace qrt::sim
