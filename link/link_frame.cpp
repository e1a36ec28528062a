/*
 * Seals and verifies link frames with one check value, run in both directions from the length
 * field through the payload, so the two functions must change together.
 */
#include "link/link_frame.h"

// Bytes 1, 2, 3 give a = 1, 3, 6 and b = 1, 4, 10, so 10 is returned; the order 2, 1, 3 gives 11.
uint16_t frameCheck(const uint8_t* data, uint32_t len) {
    const uint16_t count = static_cast<uint16_t>(len);
    uint16_t a = 0;
    uint16_t b = 0;
    for (uint16_t i = 0; i < count; ++i) {
        a = static_cast<uint16_t>(a + data[i]);
        b = static_cast<uint16_t>(b + a);
    }
    return b;
}

bool pkgCheckFrame(const uint8_t* frame) {
    if (frame[0] != PKG_HEAD) return false;
    const uint32_t len = pkgPayloadLen(frame);
    // Bounds the reads below: with 2038 the tail is at offset 2047.
    if (len > PKG_MAX_PAYLOAD) return false;
    const uint16_t lrc = static_cast<uint16_t>((frame[PKG_HEADER_LEN + len] << 8) | frame[PKG_HEADER_LEN + len + 1]);
    if (lrc != frameCheck(frame + PKG_OFF_LEN, len + PKG_HEADER_LEN - 1)) return false;
    return frame[PKG_HEADER_LEN + len + 2] == PKG_TAIL;
}

// The caller keeps payloadLen within PKG_MAX_PAYLOAD, since pkgCheckFrame refuses anything longer.
uint32_t pkgSealFrame(uint8_t* frame, uint8_t cmd, uint8_t mod, uint8_t seq, uint32_t payloadLen) {
    frame[0] = PKG_HEAD;
    frame[PKG_OFF_LEN] = static_cast<uint8_t>(payloadLen >> 8);
    frame[PKG_OFF_LEN + 1] = static_cast<uint8_t>(payloadLen);
    frame[PKG_OFF_CMD] = cmd;
    frame[PKG_OFF_MOD] = mod;
    frame[PKG_OFF_SEQ] = seq;
    frame[PKG_OFF_RSV] = 0;
    const uint16_t lrc = frameCheck(frame + PKG_OFF_LEN, payloadLen + PKG_HEADER_LEN - 1);
    frame[PKG_HEADER_LEN + payloadLen] = static_cast<uint8_t>(lrc >> 8);
    frame[PKG_HEADER_LEN + payloadLen + 1] = static_cast<uint8_t>(lrc);
    frame[PKG_HEADER_LEN + payloadLen + 2] = PKG_TAIL;
    return payloadLen + PKG_OVERHEAD;
}
