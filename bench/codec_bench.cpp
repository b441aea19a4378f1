// The frame codec's own cost per frame: encoding a request and decoding a frame byte by byte, for
// a 68-byte block write (the upload's request) and a 6-byte version reply.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "link/frame_codec.h"
#include "loader/image_resources.h"
#include "loader/protocol.h"
#include "loader/release.h"

namespace {

namespace p = qrt::protocol;

// Block 0 of the carried image as WriteMem sends it: code, length in 32-byte units, address,
// then the 64 image bytes (their escapes are the image's own).
std::vector<std::uint8_t> BlockWritePayload() {
    std::vector<std::uint8_t> payload{p::kCmdWriteBlock, 2, 0x00, 0x00};
    const qrt::Resource* image = qrt::LookUpResource(qrt::CarriedRelease().resources, "Bin", "Hex");
    for (std::size_t i = 0; i < p::kBlockSize; ++i) {
        payload.push_back(image && i < image->data.size() ? image->data[i]
                                                          : static_cast<std::uint8_t>(i));
    }
    return payload;
}

// The version reply: loader 1.5, current version 2.3.
std::vector<std::uint8_t> VersionReplyPayload() {
    return {p::kCmdVersionOrRestart, p::kParamVersionQuery, 1, 5, 2, 3};
}

void Encode(benchmark::State& state, const std::vector<std::uint8_t>& payload) {
    std::array<std::uint8_t, qrt::kMaxFrameLength> out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(qrt::EncodeFrame(payload, out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["frame_bytes"] = static_cast<double>(qrt::EncodeFrame(payload, out));
}

// One decoder per frame, as the link's receive call makes one for each frame it waits for.
void Decode(benchmark::State& state, const std::vector<std::uint8_t>& payload) {
    const std::vector<std::uint8_t> frame = qrt::EncodeFrame(payload);
    for (auto _ : state) {
        qrt::FrameDecoder decoder(qrt::kRxAreaSize);
        qrt::FrameDecoder::Result result = qrt::FrameDecoder::Result::NeedMore;
        for (const std::uint8_t byte : frame) result = decoder.Feed(byte);
        if (result != qrt::FrameDecoder::Result::Good) state.SkipWithError("frame not good");
        benchmark::DoNotOptimize(decoder.Area());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["frame_bytes"] = static_cast<double>(frame.size());
}

void BM_EncodeFrame_BlockWrite68(benchmark::State& state) { Encode(state, BlockWritePayload()); }
void BM_EncodeFrame_Reply6(benchmark::State& state) { Encode(state, VersionReplyPayload()); }
void BM_FrameDecoder_BlockWrite68(benchmark::State& state) { Decode(state, BlockWritePayload()); }
void BM_FrameDecoder_Reply6(benchmark::State& state) { Decode(state, VersionReplyPayload()); }

BENCHMARK(BM_EncodeFrame_BlockWrite68);
BENCHMARK(BM_EncodeFrame_Reply6);
BENCHMARK(BM_FrameDecoder_BlockWrite68);
BENCHMARK(BM_FrameDecoder_Reply6);

}  // namespace

BENCHMARK_MAIN();
