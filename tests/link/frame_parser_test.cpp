#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "veltrix/ret_codes.h"
#include "veltrix/frame_parsers.h"
#include "link/link_frame.h"
#include "support/frames.h"

namespace {

using testsupport::linkFrame;
using testsupport::pattern;

struct Assembly {
    uint8_t frame[PKG_FRAME_BUFFER_SIZE] = {};
    uint32_t frameLen = 0;
    std::vector<int32_t> results;

    Assembly() { EXPECT_EQ(pkgRxdFormate(nullptr, 0, frame, &frameLen), 1); }
    int32_t feed(const uint8_t* chunk, uint32_t len) {
        results.push_back(pkgRxdFormate(chunk, len, frame, &frameLen));
        return results.back();
    }
};

// Feeds `bytes` in chunks: the first `first` bytes, then `size` at a time,
// zero-padding the last chunk as a HID report is padded. Stops at a result <= 0.
Assembly feedSplit(const std::vector<uint8_t>& bytes, size_t first, size_t size) {
    Assembly a;
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t n = pos == 0 ? first : size;
        std::vector<uint8_t> chunk(n, 0);
        std::memcpy(chunk.data(), bytes.data() + pos, std::min(n, bytes.size() - pos));
        pos += n;
        if (a.feed(chunk.data(), static_cast<uint32_t>(n)) <= 0) break;
    }
    return a;
}

TEST(PkgRxdFormate, EverySplitReassemblesAndVerifies) {
    // 10 bytes (empty payload), 64 bytes (ends exactly at a report's end),
    // an ordinary answer, and the largest frame.
    for (size_t payload : {size_t{0}, size_t{54}, size_t{100}, size_t{PKG_MAX_PAYLOAD}}) {
        const std::vector<uint8_t> frame = linkFrame(1, 0x42, pattern(payload));
        // Every first-chunk length, then 64-byte reports: covers every split
        // point inside the header and the body.
        for (size_t first = 1; first <= std::min<size_t>(frame.size(), 80); ++first) {
            Assembly a = feedSplit(frame, first, 64);
            ASSERT_EQ(a.results.back(), 0) << "payload " << payload << " first chunk " << first;
            for (size_t i = 0; i + 1 < a.results.size(); ++i) ASSERT_GT(a.results[i], 0);
            ASSERT_EQ(a.frameLen, frame.size());
            ASSERT_EQ(0, std::memcmp(a.frame, frame.data(), frame.size()));
        }
        for (size_t size = 1; size <= 70; ++size) {
            Assembly a = feedSplit(frame, size, size);
            ASSERT_EQ(a.results.back(), 0) << "payload " << payload << " chunk size " << size;
            ASSERT_EQ(a.frameLen, frame.size());
            ASSERT_EQ(0, std::memcmp(a.frame, frame.data(), frame.size()));
        }
    }
}

TEST(PkgRxdFormate, ReportsWhatIsMissing) {
    const std::vector<uint8_t> frame = linkFrame(0, 1, pattern(20));  // 30 bytes
    Assembly a;
    EXPECT_EQ(a.feed(frame.data(), 1), 6);  // head was the chunk's last byte
    EXPECT_EQ(a.feed(frame.data() + 1, 2), 4);
    EXPECT_EQ(a.frameLen, 3u);
    EXPECT_EQ(a.feed(frame.data() + 3, 10), 17);  // header done, 3 of 23 body bytes
    EXPECT_EQ(a.feed(frame.data() + 13, 17), 0);
}

TEST(PkgRxdFormate, DropsNoiseBeforeTheHeadAndPaddingAfterTheTail) {
    const std::vector<uint8_t> frame = linkFrame(0, 3, pattern(12));
    std::vector<uint8_t> chunk = {0x00, 0x13, 0x55};
    chunk.insert(chunk.end(), frame.begin(), frame.end());
    chunk.resize(64, 0);
    Assembly a;
    EXPECT_EQ(a.feed(chunk.data(), 64), 0);
    EXPECT_EQ(a.frameLen, frame.size());
    EXPECT_EQ(0, std::memcmp(a.frame, frame.data(), frame.size()));

    Assembly zeros;
    const std::vector<uint8_t> allZero(64, 0);
    EXPECT_EQ(zeros.feed(allZero.data(), 64), 1);
    EXPECT_EQ(zeros.frameLen, 0u);
}

TEST(PkgRxdFormate, OverlongLengthIsRefusedAtTheSeventhHeaderByte) {
    const uint8_t header[] = {0xAA, 0x07, 0xF7, 0x06, 0x00, 0x00, 0x00};  // L = 2039
    Assembly a;
    for (int i = 0; i < 6; ++i) EXPECT_GT(a.feed(header + i, 1), 0);
    EXPECT_EQ(a.feed(header + 6, 1), -0x40004);
    EXPECT_EQ(a.frameLen, 0u);
}

TEST(PkgRxdFormate, BadFramesAreRefusedAndStayComplete) {
    const std::vector<uint8_t> good = linkFrame(0, 5, pattern(30));
    for (size_t offset : {good.size() - 1, good.size() - 2}) {
        std::vector<uint8_t> bad = good;
        bad[offset] = offset == good.size() - 1 ? 0x54 : static_cast<uint8_t>(bad[offset] + 1);
        Assembly a;
        EXPECT_EQ(a.feed(bad.data(), static_cast<uint32_t>(bad.size())), -0x40006);
        EXPECT_EQ(a.frameLen, bad.size());
        // A further call goes straight to verification.
        EXPECT_EQ(a.feed(bad.data(), 1), -0x40006);
    }
}

TEST(PkgRxdFormate, ResetByTheCallerAndByAnEmptyChunk) {
    const std::vector<uint8_t> frame = linkFrame(0, 7, pattern(8));
    Assembly a;
    a.feed(frame.data(), 5);
    a.frameLen = 0;  // the serial transport resets this way
    EXPECT_EQ(a.feed(frame.data(), static_cast<uint32_t>(frame.size())), 0);
    EXPECT_EQ(pkgRxdFormate(frame.data(), 0, a.frame, &a.frameLen), 1);
    EXPECT_EQ(a.frameLen, 0u);
}

TEST(PkgRxdFormate, AStaleAssemblyCannotMakeItWritePastTheBuffer) {
    // A caller hands in a counter mid-frame over a buffer whose header claims
    // a length no frame can have.
    std::vector<uint8_t> buffer(PKG_FRAME_BUFFER_SIZE, 0);
    buffer[0] = 0xAA;
    buffer[1] = 0xFF;
    buffer[2] = 0xFF;
    uint32_t frameLen = 100;
    const std::vector<uint8_t> chunk(2048, 0x11);
    EXPECT_EQ(pkgRxdFormate(chunk.data(), 2048, buffer.data(), &frameLen), -0x40004);
    EXPECT_EQ(frameLen, 0u);
}

TEST(FrameParsers, NullArgumentsAreRefused) {
    uint8_t frame[PKG_FRAME_BUFFER_SIZE];
    uint32_t frameLen = 0;
    const uint8_t chunk[4] = {0xAA};
    for (auto parse : {pkgRxdFormate, pkgRxdHidBootFormate, pkgAtRxdFormate}) {
        EXPECT_EQ(parse(chunk, 4, nullptr, &frameLen), -RET_PKG_NULL_PORT);
        EXPECT_EQ(parse(chunk, 4, frame, nullptr), -RET_PKG_NULL_PORT);
        EXPECT_EQ(parse(nullptr, 4, frame, &frameLen), -RET_PKG_NULL_PORT);
    }
}

}  // namespace
