/*
 * Feeds two incremental parsers with whole, split and oversized input and checks what they return
 * and collect. Both take a chunk at a time, append to the caller's buffer and length, and start
 * afresh on a null chunk of size 0. The boot parser returns how many bytes it still needs, the AT
 * parser 1 while the response is unfinished; 0 means complete for both. The AT parser also refuses
 * a response that outgrows its buffer, with a negative code.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "veltrix/ret_codes.h"
#include "veltrix/frame_parsers.h"

namespace {

int32_t feedBoot(const std::vector<uint8_t>& chunk, uint8_t* frame, uint32_t* frameLen) {
    return pkgRxdHidBootFormate(chunk.data(), static_cast<uint32_t>(chunk.size()), frame, frameLen);
}

TEST(PkgRxdHidBootFormate, Cases) {
    uint8_t frame[PKG_BOOT_FRAME_BUFFER_SIZE] = {};
    uint32_t frameLen = 7;
    EXPECT_EQ(pkgRxdHidBootFormate(nullptr, 0, frame, &frameLen), 4);
    EXPECT_EQ(frameLen, 0u);

    // The third byte is the data length N, and a frame is 4 + N bytes: here 4 + 2 = 6, so the
    // trailing 0x99 is left out.
    EXPECT_EQ(feedBoot({0xAA, 0x01, 0x02, 0x03, 0x10, 0x11, 0x99}, frame, &frameLen), 0);
    EXPECT_EQ(frameLen, 6u);
    EXPECT_EQ(0, std::memcmp(frame, "\xAA\x01\x02\x03\x10\x11", 6));

    // Zeroing frameLen is enough to begin another frame. The header announces 5 bytes, so 5 are
    // missing until the second chunk completes 4 + 5 = 9.
    frameLen = 0;
    EXPECT_EQ(feedBoot({0xAA, 0x01, 0x05, 0x03}, frame, &frameLen), 5);
    EXPECT_EQ(feedBoot({1, 2, 3, 4, 5}, frame, &frameLen), 0);
    EXPECT_EQ(frameLen, 9u);

    // Bytes before the 0xAA head are dropped, and one frame then grows over three chunks: 1 byte
    // held, then 2, then 4.
    frameLen = 0;
    EXPECT_EQ(feedBoot({0x00, 0x13}, frame, &frameLen), 4);  // no head
    EXPECT_EQ(frameLen, 0u);
    EXPECT_EQ(feedBoot({0x00, 0xAA}, frame, &frameLen), 3);  // head as the last byte
    EXPECT_EQ(feedBoot({0x01}, frame, &frameLen), 2);        // short header
    EXPECT_EQ(feedBoot({0x00, 0x03}, frame, &frameLen), 0);  // N = 0: header alone
    EXPECT_EQ(frameLen, 4u);

    // N is at most 0xFF, so 4 + 255 = 259 bytes is the longest frame.
    frameLen = 0;
    std::vector<uint8_t> largest(259, 0x5A);
    largest[0] = 0xAA;
    largest[2] = 0xFF;
    EXPECT_EQ(feedBoot(largest, frame, &frameLen), 0);
    EXPECT_EQ(frameLen, 259u);
}

struct AtCollector {
    // Room for the parser's bound plus guard bytes that must stay untouched.
    uint8_t buffer[PKG_AT_BUFFER_SIZE + 16];
    uint32_t len = 0;
    AtCollector() {
        std::memset(buffer, 0xEE, sizeof buffer);
        EXPECT_EQ(pkgAtRxdFormate(nullptr, 0, buffer, &len), 1);
    }
    int32_t feed(const std::string& text) {
        return pkgAtRxdFormate(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                               buffer, &len);
    }
    std::string text() const { return std::string(reinterpret_cast<const char*>(buffer), len); }
    bool guardIntact() const {
        for (size_t i = PKG_AT_BUFFER_SIZE; i < sizeof buffer; ++i)
            if (buffer[i] != 0xEE) return false;
        return true;
    }
};

TEST(PkgAtRxdFormate, AcknowledgementLineIsDropped) {
    AtCollector at;
    EXPECT_EQ(at.feed("[AT]OK\r\n"), 1);
    EXPECT_EQ(at.len, 0u);
    EXPECT_EQ(at.feed("+VER:1."), 1);
    EXPECT_EQ(at.feed("2\r\n"), 0);
    EXPECT_EQ(at.text(), "+VER:1.2\r\n");
    EXPECT_STREQ(reinterpret_cast<const char*>(at.buffer), "+VER:1.2\r\n");
}

TEST(PkgAtRxdFormate, AnyOtherFirstLineIsTheResponse) {
    AtCollector at;
    EXPECT_EQ(at.feed("ERR"), 1);
    EXPECT_EQ(at.feed("OR 5\r"), 1);
    // The carriage return alone did not end the line; the line feed does.
    EXPECT_EQ(at.feed("\n"), 0);
    EXPECT_EQ(at.text(), "ERROR 5\r\n");
}

TEST(PkgAtRxdFormate, OverlongResponseIsRefusedWithoutWritingPastTheBound) {
    AtCollector at;
    // The two chunks add up to PKG_AT_BUFFER_SIZE - 1 characters, which leaves one byte for the
    // terminating NUL. One more character is refused and the collected length drops to 0.
    const std::string line(PKG_AT_BUFFER_SIZE - 11, 'x');
    EXPECT_EQ(at.feed(line), 1);
    EXPECT_EQ(at.feed(std::string(10, 'y')), 1);  // exactly the bound: still fits
    EXPECT_EQ(at.len, PKG_AT_BUFFER_SIZE - 1u);
    EXPECT_EQ(at.feed("z"), -RET_PKG_FORMAT_ERROR);
    EXPECT_EQ(at.len, 0u);
    EXPECT_TRUE(at.guardIntact());

    // A single chunk beyond the bound must be refused too, not just one that creeps past it.
    AtCollector huge;
    EXPECT_EQ(huge.feed(std::string(PKG_AT_BUFFER_SIZE * 2, 'q')), -RET_PKG_FORMAT_ERROR);
    EXPECT_TRUE(huge.guardIntact());
    // After a refusal a new response can be collected from a reset.
    EXPECT_EQ(pkgAtRxdFormate(nullptr, 0, huge.buffer, &huge.len), 1);
    EXPECT_EQ(huge.feed("[AT]OK\r\n"), 1);
    EXPECT_EQ(huge.feed("done\r\n"), 0);
}

}  // namespace
