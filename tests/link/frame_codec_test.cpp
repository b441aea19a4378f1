// The frame encoder and the byte-at-a-time decoder, on the frame's byte vectors and at the edge
// of the receive area.
#include "link/frame_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/link/frame_vectors.h"
#include "tests/support/call_log.h"

namespace qrt::test {
namespace {

using R = FrameDecoder::Result;

Bytes AreaBytes(const FrameDecoder& d, std::size_t n) { return Bytes(d.Area(), d.Area() + n); }

// Feeds `bytes` one at a time; every byte but the last must ask for more.
R FeedAll(FrameDecoder& d, const Bytes& bytes) {
    R last = R::NeedMore;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        last = d.Feed(bytes[i]);
        if (i + 1 < bytes.size()) {
            EXPECT_EQ(last, R::NeedMore) << "at byte " << i;
        }
    }
    return last;
}

class FrameVectorTest : public ::testing::TestWithParam<FrameVector> {};
class FrameEncoderVectorTest : public ::testing::TestWithParam<FrameVector> {};

TEST_P(FrameEncoderVectorTest, ProducesTheWireBytes) {
    const FrameVector& v = GetParam();
    EXPECT_EQ(Hex(EncodeFrame(*v.payload)), Hex(v.wire));
    // The span form writes exactly the frame and reports its length.
    Bytes out(v.wire.size() + 4, 0xEE);
    ASSERT_EQ(EncodeFrame(*v.payload, out), v.wire.size());
    EXPECT_EQ(Hex({out.data(), v.wire.size()}), Hex(v.wire));
    EXPECT_THAT(Bytes(out.begin() + v.wire.size(), out.end()), ::testing::Each(0xEE));
}

TEST_P(FrameVectorTest, DecoderStoresPayloadAndChecksum) {
    const FrameVector& v = GetParam();
    FrameDecoder d;
    ASSERT_EQ(FeedAll(d, v.wire), v.result);
    EXPECT_EQ(Hex(AreaBytes(d, d.Stored())), Hex(v.stored));
    // The rest of the area is zero, so a good frame copies as payload, checksum, zeros.
    EXPECT_THAT(Bytes(d.Area() + d.Stored(), d.Area() + d.Capacity()), ::testing::Each(0));
}

TEST_P(FrameVectorTest, DecoderStartsAfreshAfterAResult) {
    const FrameVector& v = GetParam();
    FrameDecoder d;
    ASSERT_EQ(FeedAll(d, v.wire), v.result);
    // A shorter frame next: nothing of the one before may show through.
    ASSERT_EQ(FeedAll(d, {0x0F, 0x0F, 0x02, 0xFE, 0x04}), R::Good);
    EXPECT_EQ(Hex(AreaBytes(d, d.Stored())), "02 FE");
    EXPECT_THAT(Bytes(d.Area() + d.Stored(), d.Area() + d.Capacity()), ::testing::Each(0));
}

INSTANTIATE_TEST_SUITE_P(Frame, FrameVectorTest, ::testing::ValuesIn(FrameVectors()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Frame, FrameEncoderVectorTest, ::testing::ValuesIn(EncodableVectors()),
                         [](const auto& info) { return info.param.name; });

TEST(FrameChecksum, MakesPayloadSumToZero) {
    EXPECT_EQ(FrameChecksum(Bytes{}), 0x00);
    EXPECT_EQ(FrameChecksum(Bytes{0x00, 0x02}), 0xFE);
    EXPECT_EQ(FrameChecksum(Bytes{0x80, 0x80}), 0x00);  // the sum wraps at 256
    EXPECT_EQ(FrameChecksum(Bytes(250, 0xFF)), 0xFA);   // 250 * 255 = 0xF906
}

// The receive area holds 251 unescaped bytes: a payload of 250 and its checksum.
TEST(FrameDecoderArea, FullAreaIsAGoodFrame) {
    Bytes payload(250, 0x11);
    FrameDecoder d;
    ASSERT_EQ(FeedAll(d, EncodeFrame(payload)), R::Good);
    EXPECT_EQ(d.Stored(), kRxAreaSize);
}

struct OverlongCase {
    std::string name;
    Bytes tail;  // what follows 251 stored bytes after the start pair
};

class FrameDecoderOverlong : public ::testing::TestWithParam<OverlongCase> {};

TEST_P(FrameDecoderOverlong, StopsAtTheAreaAndEndsTheFrame) {
    FrameDecoder d;
    Bytes wire{0x0F, 0x0F};
    const Bytes body(kRxAreaSize, 0x22);
    wire.insert(wire.end(), body.begin(), body.end());
    for (std::uint8_t b : wire) ASSERT_EQ(d.Feed(b), R::NeedMore);
    ASSERT_EQ(d.Stored(), kRxAreaSize);
    R last = R::NeedMore;
    for (std::uint8_t b : GetParam().tail) {
        last = d.Feed(b);
        if (last != R::NeedMore) break;
    }
    EXPECT_EQ(last, R::Overlong);
    EXPECT_EQ(d.Stored(), kRxAreaSize);
    // Nothing was written past the receive area.
    EXPECT_THAT(Bytes(d.Area() + kRxAreaSize, d.Area() + FrameDecoder::kAreaCapacity),
                ::testing::Each(0));
    // The next bytes look for a new frame: the rest of the long body is dropped up to a start
    // pair.
    ASSERT_EQ(FeedAll(d, {0x33, 0x04, 0x0F, 0x0F, 0x01, 0xFF, 0x04}), R::Good);
    EXPECT_EQ(Hex(AreaBytes(d, d.Stored())), "01 FF");
}

INSTANTIATE_TEST_SUITE_P(Frame, FrameDecoderOverlong,
                         ::testing::Values(OverlongCase{"plain_byte", {0x99, 0x04}},
                                           OverlongCase{"escaped_byte", {0x05, 0x04, 0x04}},
                                           OverlongCase{"unescaped_start", {0x0F, 0x04}}),
                         [](const auto& info) { return info.param.name; });

TEST(FrameDecoderArea, SmallerCapacityIsHonoured) {
    FrameDecoder d(3);
    EXPECT_EQ(d.Capacity(), 3u);
    EXPECT_EQ(FeedAll(d, {0x0F, 0x0F, 0x01, 0x02, 0xFD, 0x04}), R::Good);
    EXPECT_EQ(FeedAll(d, {0x0F, 0x0F, 0x01, 0x02, 0x03, 0xFA}), R::Overlong);
    EXPECT_EQ(d.Stored(), 3u);
    // A capacity beyond the decoder's own area is cut to it.
    EXPECT_EQ(FrameDecoder(100000).Capacity(), FrameDecoder::kAreaCapacity);
}

TEST(FrameEncoder, LongestRequestIs507Bytes) {
    // 235 bytes 0x04 and 16 bytes 0x05 sum to 0xFC, so the checksum is 0x04: every byte of the
    // body is escaped.
    Bytes payload(235, 0x04);
    payload.insert(payload.end(), 16, 0x05);
    ASSERT_EQ(payload.size(), kMaxPayload);
    ASSERT_EQ(FrameChecksum(payload), 0x04);
    EXPECT_EQ(EncodeFrame(payload).size(), kMaxFrameLength);
    EXPECT_EQ(kMaxFrameLength, 507u);
}

}  // namespace
}  // namespace qrt::test
