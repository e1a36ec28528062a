// A stand-in for the Tavrin receiver's firmware: it takes request frames and
// queues the answer frames a receiver would send, with settings for what kind
// of device it is, whether a paired mouse is on, whether it still holds
// pairing data, whether its answers are protected, and scripted faults.
//
// Its framing is written here on purpose rather than taken from the product,
// so a mistake in the product's framing cannot hide behind the same mistake
// in the stand-in. Only the check value is shared, and tests pin it to its
// published values. Everything lives in fixed buffers: the model allocates
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace emu {

// Chip command bytes the firmware understands.
constexpr uint8_t CHIP_DEVICE_INFO = 0x20;
constexpr uint8_t CHIP_MOUSE_CHECK = 0x21;
constexpr uint8_t CHIP_CLEAR_PAIRING = 0x23;
constexpr uint16_t CMD_CODE_CHIP = 0x0020;

// Status words the model answers with when it refuses.
constexpr uint16_t STATUS_OK = 0x0000;
constexpr uint16_t STATUS_NO_MOUSE = 0x0101;     // 0x21: no paired mouse answers
constexpr uint16_t STATUS_UNSUPPORTED = 0xFFFF;  // unknown command or chip byte
constexpr uint16_t STATUS_BAD_REQUEST = 0xFFFE;  // request PDU malformed

enum class Fault {
    None,
    ForeignSeq,       // `faultCount` answers with another seq come first
    BadLrc,           // check value off by one
    BadTail,          // 0x54 instead of 0x55
    Mod2,             // mod byte 2
    ShortPdu,         // a 3-byte PDU
    WrongEcho,        // echo byte of another command
    ReplyLen9,        // 9-byte reply payload
    ReplyLen11,       // 11-byte reply payload
    OversizeReply,    // 200-byte reply payload
    LengthBeyondPdu,  // payload-length field larger than the PDU that is sent
    Silence,          // no answer at all
    BadPadding,       // protected answer whose last deciphered byte is 0x20
    UnalignedCipher,  // protected answer whose PDU is not whole blocks
};

struct ReceiverSettings {
    uint8_t deviceKind = 0;  // byte 1 of the device-information answer; 0 = receiver
    bool mouseOn = false;
    bool paired = true;
    bool protectAnswers = false;  // answer with mod 1 (SM4-CBC)
    // A status word to answer `statusCmd` with (0 = every chip command)
    // instead of carrying it out; 0 = none.
    uint16_t forcedStatus = 0;
    uint8_t statusCmd = 0;
    Fault fault = Fault::None;
    uint8_t faultCmd = 0;  // chip byte the fault applies to; 0 = every command
    int faultCount = 1;    // for ForeignSeq: how many foreign answers first
};

constexpr size_t FRAME_MAX = 2048;
constexpr int MAX_PENDING = 4;

class ReceiverModel {
public:
    explicit ReceiverModel(const ReceiverSettings& settings);

    // Takes one whole request frame. A frame that fails its checks is
    // dropped without an answer, as the firmware would.
    void receiveRequest(const uint8_t* frame, size_t len);
    // Moves the oldest queued answer frame into `out`; 0 when none is queued.
    size_t takeAnswer(uint8_t* out, size_t capacity);

    ReceiverSettings& settings() { return settings_; }
    bool paired() const { return settings_.paired; }
    int requestsSeen() const { return requestsSeen_; }
    uint8_t lastChipByte() const { return lastChipByte_; }

private:
    struct Answer {
        uint16_t status;
        uint8_t payload[256];
        size_t payloadLen;
    };
    void answerChip(uint8_t chipByte, Answer& answer);
    void applyPayloadFault(Fault fault, uint8_t chipByte, Answer& answer) const;
    void queueFrame(uint8_t seq, const Answer& answer, Fault fault);

    ReceiverSettings settings_;
    uint8_t pending_[MAX_PENDING][FRAME_MAX];
    size_t pendingLen_[MAX_PENDING];
    int pendingHead_ = 0;
    int pendingCount_ = 0;
    int requestsSeen_ = 0;
    uint8_t lastChipByte_ = 0;
};

}  // namespace emu
