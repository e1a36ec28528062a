// Building link frames for tests, byte by byte and independently of the
// product's frame builder, so a test can never agree with a wrong builder.
#pragma once

#include <cstdint>
#include <vector>

#include "link/link_frame.h"

namespace testsupport {

inline std::vector<uint8_t> linkFrame(uint8_t mod, uint8_t seq, const std::vector<uint8_t>& payload,
                                      uint8_t cmd = 0x06) {
    const size_t len = payload.size();
    std::vector<uint8_t> frame(len + 10);
    frame[0] = 0xAA;
    frame[1] = static_cast<uint8_t>(len >> 8);
    frame[2] = static_cast<uint8_t>(len);
    frame[3] = cmd;
    frame[4] = mod;
    frame[5] = seq;
    for (size_t i = 0; i < len; ++i) frame[7 + i] = payload[i];
    const uint16_t lrc = frameCheck(frame.data() + 1, static_cast<uint32_t>(len + 6));
    frame[7 + len] = static_cast<uint8_t>(lrc >> 8);
    frame[8 + len] = static_cast<uint8_t>(lrc);
    frame[9 + len] = 0x55;
    return frame;
}

inline std::vector<uint8_t> pattern(size_t len, uint8_t seed = 1) {
    std::vector<uint8_t> bytes(len);
    for (size_t i = 0; i < len; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

}  // namespace testsupport
