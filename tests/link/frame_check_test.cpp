/*
 * Pins the frame checksum to known values, then checks that sealing and verifying a frame agree.
 * pkgSealFrame builds a frame that pkgCheckFrame must accept, and changing one byte of a good
 * frame must make it refuse.
 */
#include <gtest/gtest.h>

#include <vector>

#include "link/link_frame.h"
#include "support/frames.h"

namespace {

TEST(FrameCheck, PublishedValues) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    // Matches a sum of running sums: 97 + 195 + 294 = 586 = 0x024A.
    EXPECT_EQ(frameCheck(abc, 3), 0x024A);
    const uint8_t emptyRequestHeader[] = {0x00, 0x00, 0x06, 0x00, 0x00, 0x00};
    EXPECT_EQ(frameCheck(emptyRequestHeader, 6), 0x0018);
    EXPECT_EQ(frameCheck(abc, 0), 0);
}

TEST(FrameCheck, CountIsTakenModulo65536) {
    std::vector<uint8_t> data = testsupport::pattern(65536 + 3);
    // 65539 modulo 65536 is 3, so only the first three bytes count.
    EXPECT_EQ(frameCheck(data.data(), 65536 + 3), frameCheck(data.data(), 3));
}

TEST(FrameCheck, EmptyFrameIsTenBytesAndValid) {
    // Bytes 1 to 6 equal emptyRequestHeader above, so the checksum is again 0x0018, stored high
    // byte first.
    const std::vector<uint8_t> expected = {0xAA, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x18, 0x55};
    uint8_t frame[PKG_MAX_FRAME] = {};
    EXPECT_EQ(pkgSealFrame(frame, 0x06, 0, 0, 0), 10u);
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + 10), expected);
    EXPECT_TRUE(pkgCheckFrame(frame));
}

TEST(FrameCheck, EachDefectIsRefused) {
    const std::vector<uint8_t> good = testsupport::linkFrame(0, 9, testsupport::pattern(20));
    ASSERT_TRUE(pkgCheckFrame(good.data()));
    struct Defect {
        const char* what;
        size_t offset;
        uint8_t value;
    };
    const Defect defects[] = {
        {"head", 0, 0xAB},
        {"tail 0x54", good.size() - 1, 0x54},
        {"lrc off by one", good.size() - 2, static_cast<uint8_t>(good[good.size() - 2] + 1)},
        {"payload byte", 10, static_cast<uint8_t>(good[10] ^ 0x01)},
    };
    for (const Defect& d : defects) {
        std::vector<uint8_t> bad = good;
        bad[d.offset] = d.value;
        EXPECT_FALSE(pkgCheckFrame(bad.data())) << d.what;
    }
    std::vector<uint8_t> tooLong(PKG_MAX_FRAME + 16, 0);
    tooLong[0] = 0xAA;
    tooLong[1] = 0x07;
    // The length is high byte first: 7 * 256 + 247.
    tooLong[2] = 0xF7;  // 2039
    EXPECT_FALSE(pkgCheckFrame(tooLong.data()));
}

}  // namespace
