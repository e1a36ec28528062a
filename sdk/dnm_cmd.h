// One command transaction: the caller fills in a command code and payload
// bytes; the object lays out the request PDU, frames it with the next sequence
// number, sends it through the session's link, receives until the answer with
// the same sequence number is there, deciphers a protected answer and hands
// back the device's status word and payload.
//
// Request PDU:  command code (LE16), payload length (LE16), payload.
// Response PDU: status word (LE16),  payload length (LE16), payload.
// The frame header's length is big-endian; the words inside a PDU are not.
#pragma once

#include <atomic>
#include <cstdint>

#include "link/link_frame.h"

class CLink;

// Process-wide sequence counter; each transaction takes its value and
// advances it, 255 wrapping to 0, whichever thread it runs on.
extern std::atomic<uint8_t> pduSeq;

constexpr uint32_t PDU_HEADER_LEN = 4;
constexpr uint32_t PDU_MAX_LEN = 2048;
constexpr uint32_t PDU_MAX_PAYLOAD = PDU_MAX_LEN - PDU_HEADER_LEN - 3;  // 2041: lrc and tail must still fit
constexpr uint32_t DNM_FRAME_CMD = 0x06;
constexpr int DNM_MAX_RECEIVES = 3;

struct DNM_CMD {
    CLink* link;
    // The PDU record the frame-level step works on.
    uint32_t seq;
    int32_t pduLen;
    uint8_t frame[PKG_HEADER_LEN + PDU_MAX_LEN];  // request built here, answer received over it
    uint32_t frameCmd;
    uint32_t cmdCode;
    uint32_t payloadLen;
    uint32_t cursor;  // PDU offset of the next payload byte
    uint32_t cipherMode;
    // Set when addByte had to drop a byte; such a request is never sent.
    bool payloadOverflow;

    void init(uint32_t code);
    // Appends one payload byte. Returns false, and drops the byte, once the
    // 2041 bytes that a request frame can carry are taken.
    bool addByte(uint8_t byte);
    uint32_t dnmTxdAndRxd();
    uint32_t getRet() const;
    // `buffer` may be null; `len` holds its capacity on entry and the payload
    // length on success.
    uint32_t getRsp(uint8_t* buffer, uint32_t* len) const;

private:
    uint8_t* pdu() { return frame + PKG_HEADER_LEN; }
    const uint8_t* pdu() const { return frame + PKG_HEADER_LEN; }
    void fillHeader();
    uint32_t linkTxdAndRxd();
    uint32_t decipherAnswer(int32_t receivedLen);
};
