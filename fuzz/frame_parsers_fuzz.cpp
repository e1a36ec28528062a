// The three exported frame parsers, driven statefully: the input is cut into
// chunks of fuzzed sizes and fed in order, with resets between frames.
// Checked: the assembly never grows beyond its buffer (the buffers are exact,
// so the address sanitizer sees any write past them), a frame reported
// complete passes the frame check, and the text response stays terminated.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "link/link_frame.h"
#include "veltrix/frame_parsers.h"

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int which = in.ConsumeIntegralInRange<int>(0, 2);
    const size_t bufferSize = which == 0   ? PKG_FRAME_BUFFER_SIZE
                              : which == 1 ? PKG_BOOT_FRAME_BUFFER_SIZE
                                           : PKG_AT_BUFFER_SIZE;
    std::vector<uint8_t> frame(bufferSize);
    uint32_t frameLen = 0;
    const auto parse = which == 0 ? pkgRxdFormate : which == 1 ? pkgRxdHidBootFormate : pkgAtRxdFormate;
    parse(frame.data(), 0, frame.data(), &frameLen);
    while (in.remaining_bytes() > 0) {
        const size_t chunkLen = in.ConsumeIntegralInRange<size_t>(0, 300);
        const std::vector<uint8_t> chunk = in.ConsumeBytes<uint8_t>(chunkLen);
        // A fresh heap copy of exactly the chunk, so reading past it is seen.
        std::vector<uint8_t> exact(chunk);
        const int32_t result =
            parse(exact.empty() ? nullptr : exact.data(), static_cast<uint32_t>(exact.size()), frame.data(), &frameLen);
        FUZZ_CHECK(frameLen <= bufferSize);
        if (which == 2 && result >= 0 && frameLen > 0) FUZZ_CHECK(frameLen < bufferSize && frame[frameLen] == 0);
        if (result == 0 && which == 0) {
            FUZZ_CHECK(frameLen >= PKG_OVERHEAD && frameLen == pkgPayloadLen(frame.data()) + PKG_OVERHEAD);
            FUZZ_CHECK(pkgCheckFrame(frame.data()));
        }
        if (result <= 0) parse(frame.data(), 0, frame.data(), &frameLen);
    }
    return 0;
}
