// The protocol's one description of requests and replies: what each payload means to a loader
// with given bytes, as the trace, the simulated device's wire log and the tests read it.
#include "loader/protocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace qrt::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr LoaderBytes kDemoLoader{{0x51, 0x52, 0x54}, 0xA5};
constexpr LoaderBytes kOtherLoader{{0xC3, 0x0F, 0x3C}, 0x05};

TEST(ProtocolDescription, Requests) {
    Bytes block{0x02, 0x02, 0xC0, 0x40};
    block.resize(68, 0x11);
    struct Case {
        Bytes payload;
        const LoaderBytes& loader;
        RequestKind kind;
        const char* meaning;
    };
    const std::vector<Case> cases = {
        // Three bytes are the greeting, whichever bytes the release's loader fixes; another
        // loader's greeting is no greeting.
        {{0x51, 0x52, 0x54}, kDemoLoader, RequestKind::Greeting, "Greeting"},
        {{0xC3, 0x0F, 0x3C}, kOtherLoader, RequestKind::Greeting, "Greeting"},
        {{0x51, 0x52, 0x54}, kOtherLoader, RequestKind::Unknown, "Unknown 51 52 54"},
        {{0x00, 0x02}, kDemoLoader, RequestKind::ReadVers, "ReadVers"},
        {{0x00, 0x00}, kDemoLoader, RequestKind::Reset, "Reset"},
        {block, kDemoLoader, RequestKind::WriteMem, "WriteMem 0x40C0 64"},
        {{0x01, 0x01, 0xFF, 0x40, 0x00}, kDemoLoader, RequestKind::ReadCheck, "ReadCheck 0x40FF"},
        // The record names its marker only when it is not the loader's.
        {{0x03, 0x03, 0xFD, 0x00, 0x02, 0x0A, 0xA5},
         kDemoLoader,
         RequestKind::WriteVers,
         "WriteVers 2.10"},
        {{0x03, 0x03, 0xFD, 0x00, 0x02, 0x0A, 0x00},
         kDemoLoader,
         RequestKind::WriteVers,
         "WriteVers 2.10 marker 0x00"},
        // Bytes that only start like a request are none.
        {{0x00, 0x02, 0x00, 0x00}, kDemoLoader, RequestKind::Unknown, "Unknown 00 02 00 00"},
        {{0x02, 0x01, 0x00, 0x00, 0xAB},
         kDemoLoader,
         RequestKind::Unknown,
         "Unknown 02 01 00 00 AB"},
        {{0x04}, kDemoLoader, RequestKind::Unknown, "Unknown 04"},
        {{}, kDemoLoader, RequestKind::Unknown, "Unknown (empty)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meaning);
        EXPECT_EQ(ClassifyRequest(c.payload, c.loader), c.kind);
        EXPECT_EQ(DescribeRequest(c.payload, c.loader), c.meaning);
    }
}

TEST(ProtocolDescription, Replies) {
    const std::vector<std::pair<Bytes, const char*>> replies = {
        {{0x00, 0x02, 1, 7, 3, 4}, "versions loader 1.7 current 3.4"},
        {{0x00, 0x02, 1}, "reply code 0x00"},  // too short to carry the versions
        {{0x02}, "block acknowledged"},
        {{0x01, 0x01, 0xFF, 0x40, 0x9C}, "check value 0x9C up to 0x40FF"},
        {{0x04}, "record written"},
        {{0x82}, "reply code 0x82"},
        {{}, "empty reply"},
    };
    for (const auto& [payload, meaning] : replies) {
        EXPECT_EQ(DescribeReply(payload), meaning);
    }
}

TEST(ProtocolBytes, HexAndAddress) {
    EXPECT_EQ(HexBytes(Bytes{0x00, 0x02, 0xC0, 0x4F}), "00 02 C0 4F");
    EXPECT_EQ(HexBytes(Bytes{}), "");
    EXPECT_EQ(Address(Bytes{0x02, 0x02, 0xC0, 0x40}), 0x40C0);
    // The block length in 32-byte units, a half going to the even neighbour.
    for (const auto& [n, units] : std::vector<std::pair<std::size_t, int>>{
             {64, 2}, {96, 3}, {48, 2}, {80, 2}, {16, 0}, {255, 8}, {0, 0}, {17, 1}}) {
        EXPECT_EQ(BlockUnits(n), units) << n;
    }
}

}  // namespace
}  // namespace qrt::protocol
