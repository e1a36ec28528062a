#include "veltrix/frame_parsers.h"

#include <cstring>

#include "common/trace.h"
#include "link/link_frame.h"
#include "veltrix/ret_codes.h"

namespace {

constexpr uint32_t BOOT_HEADER_LEN = 4;
constexpr int32_t PKG_RESULT_NULL = -RET_PKG_NULL_PORT;

// These parsers are called by other programs, so a null pointer is refused
// rather than trusted.
bool argumentsMissing(const uint8_t* chunk, uint32_t chunkLen, const uint8_t* frame, const uint32_t* frameLen) {
    return frame == nullptr || frameLen == nullptr || (chunk == nullptr && chunkLen != 0);
}

// Copies up to `want` bytes from the chunk onto the end of the assembly.
// Returns how many were copied.
uint32_t appendFromChunk(const uint8_t* chunk, uint32_t chunkLen, uint32_t& pos, uint8_t* frame, uint32_t* frameLen,
                         uint32_t want) {
    const uint32_t rest = chunkLen - pos;
    const uint32_t n = rest < want ? rest : want;
    std::memcpy(frame + *frameLen, chunk + pos, n);
    pos += n;
    *frameLen += n;
    return n;
}

// While hunting, drops everything before the first head byte and takes the
// head. Returns false when the chunk holds no head.
bool huntHead(const uint8_t* chunk, uint32_t chunkLen, uint32_t& pos, uint8_t* frame, uint32_t* frameLen) {
    const void* head = std::memchr(chunk, PKG_HEAD, chunkLen);
    if (head == nullptr) {
        *frameLen = 0;
        return false;
    }
    pos = static_cast<uint32_t>(static_cast<const uint8_t*>(head) - chunk) + 1;
    frame[0] = PKG_HEAD;
    *frameLen = 1;
    return true;
}

bool containsText(const uint8_t* data, uint32_t len, const char* text) {
    const size_t textLen = std::strlen(text);
    for (uint32_t i = 0; i + textLen <= len; ++i) {
        if (std::memcmp(data + i, text, textLen) == 0) return true;
    }
    return false;
}

// Set by the first complete line of the AT response being collected.
bool atLineSeen = false;

}  // namespace

extern "C" int32_t pkgRxdFormate(const uint8_t* chunk, uint32_t chunkLen, uint8_t* frame, uint32_t* frameLen) {
    if (argumentsMissing(chunk, chunkLen, frame, frameLen)) return PKG_RESULT_NULL;
    if (chunkLen == 0) {
        *frameLen = 0;
        return 1;
    }
    uint32_t pos = 0;
    if (*frameLen == 0) {
        if (!huntHead(chunk, chunkLen, pos, frame, frameLen)) return 1;
        if (pos == chunkLen) return static_cast<int32_t>(PKG_HEADER_LEN - 1);
    }
    if (*frameLen < PKG_HEADER_LEN) {
        appendFromChunk(chunk, chunkLen, pos, frame, frameLen, PKG_HEADER_LEN - *frameLen);
        if (*frameLen < PKG_HEADER_LEN) return static_cast<int32_t>(PKG_HEADER_LEN - *frameLen);
    }
    // Checked on every call, not only when the header completes, so that an
    // assembly handed in by a caller can never make us copy past 2048 bytes.
    const uint32_t payloadLen = pkgPayloadLen(frame);
    if (payloadLen > PKG_MAX_PAYLOAD) {
        VELTRIX_TRACE("frame announces %u payload bytes: refused", payloadLen);
        *frameLen = 0;
        return PKG_RESULT_FORMAT_ERROR;
    }
    const uint32_t total = payloadLen + PKG_OVERHEAD;
    if (*frameLen < total) {
        // Bytes after the frame's end are report padding and stay behind.
        appendFromChunk(chunk, chunkLen, pos, frame, frameLen, total - *frameLen);
        if (*frameLen < total) return static_cast<int32_t>(total - *frameLen);
    }
    if (!pkgCheckFrame(frame)) {
        VELTRIX_TRACE_BYTES("frame refused", "", frame, total);
        return PKG_RESULT_BAD_LRC;
    }
    return 0;
}

extern "C" int32_t pkgRxdHidBootFormate(const uint8_t* chunk, uint32_t chunkLen, uint8_t* frame, uint32_t* frameLen) {
    if (argumentsMissing(chunk, chunkLen, frame, frameLen)) return PKG_RESULT_NULL;
    if (chunkLen == 0) {
        *frameLen = 0;
        return static_cast<int32_t>(BOOT_HEADER_LEN);
    }
    uint32_t pos = 0;
    if (*frameLen == 0) {
        if (!huntHead(chunk, chunkLen, pos, frame, frameLen)) return static_cast<int32_t>(BOOT_HEADER_LEN);
        if (pos == chunkLen) return static_cast<int32_t>(BOOT_HEADER_LEN - 1);
    }
    if (*frameLen < BOOT_HEADER_LEN) {
        appendFromChunk(chunk, chunkLen, pos, frame, frameLen, BOOT_HEADER_LEN - *frameLen);
        if (*frameLen < BOOT_HEADER_LEN) return static_cast<int32_t>(BOOT_HEADER_LEN - *frameLen);
    }
    const uint32_t total = frame[2] + BOOT_HEADER_LEN;
    if (*frameLen < total) {
        appendFromChunk(chunk, chunkLen, pos, frame, frameLen, total - *frameLen);
        if (*frameLen < total) return static_cast<int32_t>(total - *frameLen);
    }
    return 0;
}

extern "C" int32_t pkgAtRxdFormate(const uint8_t* chunk, uint32_t chunkLen, uint8_t* frame, uint32_t* frameLen) {
    if (argumentsMissing(chunk, chunkLen, frame, frameLen)) return PKG_RESULT_NULL;
    if (chunkLen == 0) {
        *frameLen = 0;
        atLineSeen = false;
        return 1;
    }
    constexpr uint32_t maxText = PKG_AT_BUFFER_SIZE - 1;
    if (*frameLen > maxText || chunkLen > maxText - *frameLen) {
        VELTRIX_TRACE("AT response longer than %u bytes refused", maxText);
        *frameLen = 0;
        atLineSeen = false;
        return PKG_RESULT_FORMAT_ERROR;
    }
    std::memcpy(frame + *frameLen, chunk, chunkLen);
    *frameLen += chunkLen;
    frame[*frameLen] = 0;  // lets the caller read the response as a C string
    const bool lineComplete = containsText(frame, *frameLen, "\r\n");
    if (atLineSeen) return lineComplete ? 0 : 1;
    if (!lineComplete) return 1;
    atLineSeen = true;
    if (containsText(frame, *frameLen, "[AT]OK")) {
        std::memset(frame, 0, *frameLen);
        *frameLen = 0;
        return 1;
    }
    return 0;
}
