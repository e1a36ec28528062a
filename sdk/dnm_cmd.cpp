#include "sdk/dnm_cmd.h"

#include <cstring>

#include "common/trace.h"
#include "link/clink.h"
#include "platform/thread_count.h"
#include "sdk/sm4.h"
#include "veltrix/ret_codes.h"

std::atomic<uint8_t> pduSeq{0};

namespace {

uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void writeLe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// The frame buffer is left as it is: the request's header, payload, check
// value and tail are written before it is sent, and an answer is read only as
// far as it was received over it.
void DNM_CMD::init(uint32_t code) {
    link = nullptr;
    seq = 0;
    pduLen = 0;
    payloadLen = 0;
    cipherMode = 0;
    payloadOverflow = false;
    cursor = PDU_HEADER_LEN;
    cmdCode = code;
    frameCmd = DNM_FRAME_CMD;
}

bool DNM_CMD::addByte(uint8_t byte) {
    if (cursor >= PDU_HEADER_LEN + PDU_MAX_PAYLOAD) {
        payloadOverflow = true;
        return false;
    }
    pdu()[cursor++] = byte;
    payloadLen = cursor - PDU_HEADER_LEN;
    return true;
}

void DNM_CMD::fillHeader() {
    // The sequence number is the process's: taken and advanced in one step
    // where another thread may be doing the same.
    if (platform::mayHaveOtherThreads()) {
        seq = pduSeq++;
    } else {
        seq = pduSeq.load(std::memory_order_relaxed);
        pduSeq.store(static_cast<uint8_t>(seq + 1), std::memory_order_relaxed);
    }
    pduLen = static_cast<int32_t>(payloadLen + PDU_HEADER_LEN);
    writeLe16(pdu(), cmdCode);
    writeLe16(pdu() + 2, payloadLen);
}

uint32_t DNM_CMD::dnmTxdAndRxd() {
    if (link == nullptr) return RET_SDK_BAD_HANDLE;
    // A request that lost bytes would carry a different command than the
    // caller built; refuse it rather than send it.
    if (payloadOverflow) return RET_SDK_BAD_PARAM;
    fillHeader();
    const uint32_t result = linkTxdAndRxd();
    if (result != 0) return result;
    if (pduLen < static_cast<int32_t>(PDU_HEADER_LEN)) return RET_SDK_FORMATE_FAIL;
    return RET_DRIVER_OK;
}

uint32_t DNM_CMD::linkTxdAndRxd() {
    const uint8_t requestSeq = static_cast<uint8_t>(seq);
    const uint32_t frameLen = pkgSealFrame(frame, static_cast<uint8_t>(frameCmd), static_cast<uint8_t>(cipherMode),
                                           requestSeq, static_cast<uint32_t>(pduLen));
    if (link->linkf_txd_buff(0, frame, static_cast<int32_t>(frameLen)) != 0) return RET_SEND_FAIL;

    int32_t receivedLen = 0;
    for (int attempt = 1; attempt <= DNM_MAX_RECEIVES; ++attempt) {
        receivedLen = PKG_MAX_FRAME;
        const uint32_t result = link->linkf_rxd_buff(0, frame, &receivedLen);
        if (result != 0) return result;
        if (frame[PKG_OFF_SEQ] == requestSeq) break;
        // A foreign answer is skipped; after the third one we take what came.
        VELTRIX_TRACE("skipping answer with seq %u (want %u)", frame[PKG_OFF_SEQ], requestSeq);
    }

    // The port reports the length; a count beyond the frame buffer cannot be
    // a frame we hold. The count is unsigned where it comes from, so it is
    // checked as one: a huge count must not pass as a negative length.
    if (static_cast<uint32_t>(receivedLen) > PKG_MAX_FRAME) return RET_SDK_FORMATE_FAIL;
    switch (frame[PKG_OFF_MOD]) {
        case PKG_MOD_CLEAR:
            pduLen = receivedLen - static_cast<int32_t>(PKG_OVERHEAD);
            return RET_DRIVER_OK;
        case PKG_MOD_SM4_CBC:
            return decipherAnswer(receivedLen);
        default:
            return RET_SDK_BAD_PARAM;
    }
}

uint32_t DNM_CMD::decipherAnswer(int32_t receivedLen) {
    const int32_t cipherLen = receivedLen - static_cast<int32_t>(PKG_OVERHEAD);
    // Only whole blocks can be deciphered; anything else would hand up
    // ciphertext as if it were an answer.
    if (cipherLen % SM4_BLOCK != 0) return RET_SDK_FORMATE_FAIL;
    sm4CbcDecrypt(pdu(), cipherLen, pdu(), &pduLen);
    return RET_DRIVER_OK;
}

uint32_t DNM_CMD::getRet() const {
    const uint16_t status = readLe16(pdu());
    return status == 0 ? RET_DRIVER_OK : RET_DEVICE_STATUS_BASE + status;
}

uint32_t DNM_CMD::getRsp(uint8_t* buffer, uint32_t* len) const {
    const uint32_t status = getRet();
    if (status != 0) return status;
    const uint32_t n = readLe16(pdu() + 2);
    // The length field is the device's word; never copy beyond the PDU that
    // actually arrived.
    if (pduLen < static_cast<int32_t>(PDU_HEADER_LEN) || n > static_cast<uint32_t>(pduLen) - PDU_HEADER_LEN)
        return RET_SDK_FORMATE_FAIL;
    if (len == nullptr) return RET_SDK_NULL_PORT;
    // A buffer offered with capacity 0 has no room at all, not unknown room.
    if (buffer != nullptr && *len < n) return RET_SDK_BUFFER_SMALL;
    *len = n;
    if (buffer != nullptr && n > 0) std::memcpy(buffer, pdu() + PDU_HEADER_LEN, n);
    return RET_DRIVER_OK;
}
