// The link-frame parser over the largest frame in 64-byte reports, against
// its floor: copying the bytes and computing the frame check.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "link/link_frame.h"
#include "veltrix/frame_parsers.h"

namespace {

// Times pkgRxdFormate on one sealed frame and, as its floor, a memcpy plus frameCheck over the
// same bytes. Both benchmarks build the frame once, outside the timed loop, and walk it in whole
// 64-byte steps, so its size has to be a multiple of 64.
std::vector<uint8_t> largestFrame() {
    std::vector<uint8_t> frame(PKG_MAX_FRAME);
    for (size_t i = PKG_HEADER_LEN; i < PKG_HEADER_LEN + PKG_MAX_PAYLOAD; ++i) frame[i] = static_cast<uint8_t>(i);
    pkgSealFrame(frame.data(), 6, 0, 1, PKG_MAX_PAYLOAD);
    return frame;
}

void BM_FrameParser2048_In64ByteReports(benchmark::State& state) {
    const std::vector<uint8_t> frame = largestFrame();
    std::vector<uint8_t> out(PKG_FRAME_BUFFER_SIZE);
    for (auto _ : state) {
        uint32_t len = 0;
        // Each round opens with an empty chunk, the same call EmuLinkPort::rxd makes before it
        // feeds a frame.
        pkgRxdFormate(out.data(), 0, out.data(), &len);
        for (size_t at = 0; at < frame.size(); at += 64) pkgRxdFormate(frame.data() + at, 64, out.data(), &len);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_FrameFloor2048_MemcpyAndCheck(benchmark::State& state) {
    const std::vector<uint8_t> frame = largestFrame();
    std::vector<uint8_t> out(PKG_FRAME_BUFFER_SIZE);
    for (auto _ : state) {
        for (size_t at = 0; at < frame.size(); at += 64) std::memcpy(out.data() + at, frame.data() + at, 64);
        // For a 2048-byte frame the check runs over 2044 bytes, 1 to 2044, leaving out the first
        // byte and the last three.
        benchmark::DoNotOptimize(frameCheck(out.data() + 1, PKG_MAX_FRAME - 4));
    }
}

BENCHMARK(BM_FrameParser2048_In64ByteReports);
BENCHMARK(BM_FrameFloor2048_MemcpyAndCheck);

}  // namespace
