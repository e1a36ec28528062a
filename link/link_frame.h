// The link frame that carries one command PDU, and its check value.
//
//   offset 0      headFlag 0xAA
//          1..2   pkgLen L, big-endian, at most 2038
//          3      cmd
//          4      mod: 0 = payload in clear, 1 = payload protected with SM4-CBC
//          5      seq
//          6      rsv, 0 in every frame we send
//          7..    payload (L bytes)
//          7+L    lrc: frameCheck over offsets 1..6+L, big-endian
//          9+L    tail 0x55
#pragma once

#include <cstdint>

constexpr uint8_t PKG_HEAD = 0xAA;
constexpr uint8_t PKG_TAIL = 0x55;
constexpr uint32_t PKG_HEADER_LEN = 7;
constexpr uint32_t PKG_OVERHEAD = 10;  // header, lrc and tail around the payload
constexpr uint32_t PKG_MAX_PAYLOAD = 2038;
constexpr uint32_t PKG_MAX_FRAME = PKG_MAX_PAYLOAD + PKG_OVERHEAD;  // 2048

constexpr uint32_t PKG_OFF_LEN = 1;
constexpr uint32_t PKG_OFF_CMD = 3;
constexpr uint32_t PKG_OFF_MOD = 4;
constexpr uint32_t PKG_OFF_SEQ = 5;
constexpr uint32_t PKG_OFF_RSV = 6;

constexpr uint8_t PKG_MOD_CLEAR = 0x00;
constexpr uint8_t PKG_MOD_SM4_CBC = 0x01;

// Sum of running sums (a Fletcher-style check, not an XOR). The count is taken
// modulo 65536, as the 16-bit count of the wire format implies.
uint16_t frameCheck(const uint8_t* data, uint32_t len);

// True when a frame whose bytes are all present has the head, a length within
// bounds, the right check value and the tail.
bool pkgCheckFrame(const uint8_t* frame);

// Completes the frame around a payload that already stands at offset 7:
// header fields, length, check value and tail. Returns the frame length L + 10.
uint32_t pkgSealFrame(uint8_t* frame, uint8_t cmd, uint8_t mod, uint8_t seq, uint32_t payloadLen);

// The payload length announced in a frame's header.
inline uint32_t pkgPayloadLen(const uint8_t* frame) {
    return (static_cast<uint32_t>(frame[PKG_OFF_LEN]) << 8) | frame[PKG_OFF_LEN + 1];
}
