/*
 * Turns one request frame into queued answer frames. After the framing checks the PDU is judged,
 * and the outcome is gathered in an Answer, which stays plain until queueFrame enciphers, frames
 * and stores it. Scripted faults alter the payload, the frame being built, or what is queued at
 * all. Answers wait in a ring of fixed slots that receiveRequest fills and takeAnswer empties,
 * oldest first.
 */
#include "emulator/receiver_model.h"

#include <cstring>

#include "link/link_frame.h"
#include "sdk/sm4.h"
#include "sdk/sm4_setting.h"

namespace emu {

namespace {

constexpr uint8_t HEAD = 0xAA;
constexpr uint8_t TAIL = 0x55;
constexpr uint8_t ANSWER_CMD = 0x06;
constexpr size_t HEADER = 7;
// A frame adds 7 header bytes, 2 check bytes and a tail to its PDU, so 2038 PDU bytes fill a
// 2048-byte slot.
constexpr size_t PDU_CAP = FRAME_MAX - 10;

// The version bytes the device-information answer carries after the kind.
constexpr uint8_t FIRMWARE_INFO[8] = {0x01, 0x00, 0x03, 0x25, 0x41, 0x25, 0x47, 0x00};

// A request refused before its chip byte is read passes 0 here, so it meets only faults whose
// faultCmd is 0.
bool faultApplies(const ReceiverSettings& s, Fault fault, uint8_t chipByte) {
    return s.fault == fault && (s.faultCmd == 0 || s.faultCmd == chipByte);
}

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Lays the answer PDU out as it travels: status word, payload length, payload.
size_t layOutPdu(uint8_t* pdu, uint16_t status, uint16_t lengthField, const uint8_t* payload, size_t payloadLen) {
    pdu[0] = static_cast<uint8_t>(status);
    pdu[1] = static_cast<uint8_t>(status >> 8);
    pdu[2] = static_cast<uint8_t>(lengthField);
    pdu[3] = static_cast<uint8_t>(lengthField >> 8);
    std::memcpy(pdu + 4, payload, payloadLen);
    return 4 + payloadLen;
}

// Pads with a byte no decipherer can accept as padding, then enciphers whole
// blocks, so the answer deciphers to a padding byte above 16.
size_t protectWithBadPadding(uint8_t* pdu, size_t len) {
    // At least one byte is added even to whole blocks, so the last byte is 0x20 in each case: 14
    // becomes 16, and 16 becomes 32.
    const size_t padded = (len / 16 + 1) * 16;
    std::memset(pdu + len, 0x20, padded - len);
    const Sm4Setting& setting = sm4Setting();
    uint8_t chain[16];
    std::memcpy(chain, setting.iv, sizeof chain);
    Sm4Ctx ctx;
    sm4InitEncrypt(&ctx, setting.key);
    sm4CbcBlocks(&ctx, static_cast<int32_t>(padded), chain, pdu, pdu);
    return padded;
}

}  // namespace

ReceiverModel::ReceiverModel(const ReceiverSettings& settings) : settings_(settings), pending_{}, pendingLen_{} {}

void ReceiverModel::receiveRequest(const uint8_t* frame, size_t len) {
    if (len < 10 || frame[0] != HEAD) return;
    const size_t pduLen = static_cast<size_t>(frame[1] << 8 | frame[2]);
    // The length must match exactly: a 5-byte PDU needs a 15-byte frame. This also keeps the reads
    // below inside the frame.
    if (pduLen + 10 != len || frame[9 + pduLen] != TAIL) return;
    const uint16_t lrc = static_cast<uint16_t>(frame[HEADER + pduLen] << 8 | frame[HEADER + pduLen + 1]);
    if (lrc != frameCheck(frame + 1, static_cast<uint32_t>(pduLen + 6))) return;
    ++requestsSeen_;

    const uint8_t seq = frame[5];
    const uint8_t* pdu = frame + HEADER;
    Answer answer{};
    uint8_t chipByte = 0;
    // The size test comes first because the length field lies in bytes 2 and 3. A chip request has
    // 5 bytes, with 1 in that field.
    if (pduLen < 4 || le16(pdu + 2) != pduLen - 4) {
        answer.status = STATUS_BAD_REQUEST;
    } else if (le16(pdu) != CMD_CODE_CHIP || pduLen != 5) {
        answer.status = STATUS_UNSUPPORTED;
    } else {
        chipByte = pdu[4];
        lastChipByte_ = chipByte;
        answerChip(chipByte, answer);
    }

    const Fault fault = faultApplies(settings_, settings_.fault, chipByte) ? settings_.fault : Fault::None;
    // The command has been handled by now, so a silenced clear-pairing request can still change
    // the pairing.
    if (fault == Fault::Silence) return;
    applyPayloadFault(fault, chipByte, answer);
    if (fault == Fault::ForeignSeq) {
        // One slot is left for the genuine answer, so an empty queue takes at most three foreign
        // ones, whatever faultCount says. Their seq wraps within a byte: 0xF0 gives 0x30 first.
        for (int i = 0; i < settings_.faultCount && pendingCount_ < MAX_PENDING - 1; ++i) {
            queueFrame(static_cast<uint8_t>(seq + 0x40 + i), answer, Fault::None);
        }
    }
    queueFrame(seq, answer, fault);
}

void ReceiverModel::answerChip(uint8_t chipByte, Answer& answer) {
    // Returning before the switch keeps a refused clear command from touching the pairing.
    if (settings_.forcedStatus != 0 && (settings_.statusCmd == 0 || settings_.statusCmd == chipByte)) {
        answer.status = settings_.forcedStatus;
        return;
    }
    // Ten bytes: the echo, then nine that stay zero unless a case fills them. Device information
    // uses one for the kind and eight for the version.
    answer.payload[0] = chipByte;
    answer.payloadLen = 10;
    switch (chipByte) {
        case CHIP_DEVICE_INFO:
            answer.payload[1] = settings_.deviceKind;
            std::memcpy(answer.payload + 2, FIRMWARE_INFO, sizeof FIRMWARE_INFO);
            break;
        case CHIP_MOUSE_CHECK:
            // Only a mouse that is switched on and still paired can answer.
            if (!(settings_.mouseOn && settings_.paired)) {
                answer.status = STATUS_NO_MOUSE;
                answer.payloadLen = 0;
            }
            break;
        case CHIP_CLEAR_PAIRING:
            settings_.paired = false;
            break;
        default:
            answer.status = STATUS_UNSUPPORTED;
            answer.payloadLen = 0;
            break;
    }
}

void ReceiverModel::applyPayloadFault(Fault fault, uint8_t chipByte, Answer& answer) const {
    switch (fault) {
        case Fault::WrongEcho:
            answer.payload[0] = static_cast<uint8_t>(chipByte + 1);
            answer.payloadLen = 10;
            break;
        case Fault::ReplyLen9:
            answer.payloadLen = 9;
            break;
        case Fault::ReplyLen11:
            answer.payloadLen = 11;
            break;
        case Fault::OversizeReply:
            for (size_t i = answer.payloadLen; i < 200; ++i) answer.payload[i] = static_cast<uint8_t>(i);
            answer.payloadLen = 200;
            break;
        default:
            break;
    }
}

void ReceiverModel::queueFrame(uint8_t seq, const Answer& answer, Fault fault) {
    if (pendingCount_ == MAX_PENDING) return;  // a receiver with a full queue drops answers
    const int index = (pendingHead_ + pendingCount_) % MAX_PENDING;
    uint8_t* frame = pending_[index];
    uint8_t* pdu = frame + HEADER;

    uint16_t lengthField = static_cast<uint16_t>(answer.payloadLen);
    if (fault == Fault::LengthBeyondPdu) lengthField = static_cast<uint16_t>(answer.payloadLen + 5);
    size_t pduLen = layOutPdu(pdu, answer.status, lengthField, answer.payload, answer.payloadLen);
    // The cut comes before enciphering, so a protected answer enciphers just these three bytes.
    if (fault == Fault::ShortPdu) pduLen = 3;

    uint8_t mod = settings_.protectAnswers ? 1 : 0;
    if (fault == Fault::BadPadding) {
        mod = 1;
        pduLen = protectWithBadPadding(pdu, pduLen);
    } else if (mod == 1 || fault == Fault::UnalignedCipher) {
        mod = 1;
        uint32_t cipherLen = 0;
        sm4CbcEncrypt(pdu, static_cast<uint32_t>(pduLen), pdu, &cipherLen);
        pduLen = cipherLen;
        if (fault == Fault::UnalignedCipher) --pduLen;
    }
    if (fault == Fault::Mod2) mod = 2;
    if (pduLen > PDU_CAP) pduLen = PDU_CAP;

    frame[0] = HEAD;
    frame[1] = static_cast<uint8_t>(pduLen >> 8);
    frame[2] = static_cast<uint8_t>(pduLen);
    frame[3] = ANSWER_CMD;
    frame[4] = mod;
    frame[5] = seq;
    frame[6] = 0;
    // Taken over the final header and PDU, so it must follow both. Faults applied above therefore
    // travel under a matching check value.
    uint16_t lrc = frameCheck(frame + 1, static_cast<uint32_t>(pduLen + 6));
    if (fault == Fault::BadLrc) ++lrc;
    frame[HEADER + pduLen] = static_cast<uint8_t>(lrc >> 8);
    frame[HEADER + pduLen + 1] = static_cast<uint8_t>(lrc);
    frame[HEADER + pduLen + 2] = fault == Fault::BadTail ? 0x54 : TAIL;
    pendingLen_[index] = pduLen + 10;
    ++pendingCount_;
}

size_t ReceiverModel::takeAnswer(uint8_t* out, size_t capacity) {
    if (pendingCount_ == 0) return 0;
    const size_t len = pendingLen_[pendingHead_];
    // An answer that does not fit stays queued and yields 0, the same result as an empty queue. A
    // FRAME_MAX buffer takes any answer.
    if (len > capacity) return 0;
    std::memcpy(out, pending_[pendingHead_], len);
    pendingHead_ = (pendingHead_ + 1) % MAX_PENDING;
    --pendingCount_;
    return len;
}

}  // namespace emu
