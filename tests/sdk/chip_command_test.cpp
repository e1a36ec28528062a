/*
 * Sends chip commands through DNM_FpcChip592Cmd and checks both the returned code and what happens
 * to the caller's reply buffer. In the fixture's tests, settings shape a receiver model, the model
 * answers through an emulated link port, and the port's table backs a session in a numbered slot.
 * The port is a local object, so its session has to be closed before it goes out of scope. The
 * final test replaces the emulation with a scripted port to fix the exact bytes of the answer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "veltrix/ret_codes.h"
#include "emulator/emu_link_port.h"
#include "emulator/receiver_model.h"
#include "sdk/device_api.h"
#include "sdk/dnm_cmd.h"
#include "support/frames.h"
#include "support/scripted_port.h"
#include "support/sessions.h"

namespace {

using emu::Fault;

// A fill pattern for the reply. If the buffer still equals it after a failed command, nothing was
// written, not even in part.
const DNM_CHIP_REPLY kUntouched = {{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}};

bool untouched(const DNM_CHIP_REPLY& r) { return std::memcmp(&r, &kUntouched, sizeof r) == 0; }

// A session whose port is the emulated receiver, reached through 64-byte
// report chunks and the link frame parser.
class ChipCommandTest : public ::testing::Test {
protected:
    emu::ReceiverSettings settings;
    DNM_CHIP_REPLY reply = kUntouched;

    // The caller keeps the model, so pairing state carries over from one command to the next. The
    // handle is checked with EXPECT because gtest's ASSERT macros need a function returning void.
    uint32_t run(uint32_t subCmd, emu::ReceiverModel& model, size_t chunk = emu::HID_CHUNK) {
        emu::EmuLinkPort port(model, chunk);
        const uint32_t hDev = testsupport::openSession(3, port.table());
        EXPECT_NE(hDev, 0u);
        const uint32_t result = DNM_FpcChip592Cmd(hDev, &reply, subCmd);
        testsupport::closeSession(3);
        return result;
    }
    // Builds a new model for each command, so changed settings take effect and neither pairing
    // state nor used-up faults carry over.
    uint32_t run(uint32_t subCmd) {
        emu::ReceiverModel model(settings);
        return run(subCmd, model);
    }
};

TEST_F(ChipCommandTest, ClearPairingSequenceAgainstTheReceiver) {
    for (bool protectedAnswers : {false, true}) {
        settings.protectAnswers = protectedAnswers;
        emu::ReceiverModel model(settings);
        ASSERT_EQ(run(SUB_DEVICE_INFO, model), 0u);
        EXPECT_EQ(reply.data[0], 0);  // a receiver
        // A status word from the receiver is returned with 0x10000 added, which keeps it apart
        // from a plain 0 for success.
        EXPECT_EQ(run(SUB_MOUSE_CHECK, model), 0x10000u + emu::STATUS_NO_MOUSE);
        ASSERT_EQ(run(SUB_CLEAR_PAIRING, model), 0u);
        EXPECT_FALSE(model.paired());
        // The chip byte is 0x20 plus the sub-command: clearing is 3, hence 0x23.
        EXPECT_EQ(model.lastChipByte(), 0x23);
    }
}

TEST_F(ChipCommandTest, MouseStillOnAnswersTheCheck) {
    settings.mouseOn = true;
    // Success here means that the mouse answered, so it is still switched on.
    EXPECT_EQ(run(SUB_MOUSE_CHECK), 0u);
    settings.deviceKind = 2;
    EXPECT_EQ(run(SUB_DEVICE_INFO), 0u);
    EXPECT_EQ(reply.data[0], 2);
}

TEST_F(ChipCommandTest, FaultsOfTheAnswer) {
    struct Case {
        const char* what;
        Fault fault;
        uint32_t expected;
    };
    // The expected code shows which layer turned the answer down: the chip reply's content, the
    // PDU and its cipher, or the link frame. Silence ends in a timeout.
    const Case cases[] = {
        {"9-byte reply", Fault::ReplyLen9, RET_CHIP_NOT_THIS_ANSWER},
        {"11-byte reply", Fault::ReplyLen11, RET_CHIP_NOT_THIS_ANSWER},
        {"echo of 0x21", Fault::WrongEcho, RET_CHIP_NOT_THIS_ANSWER},
        {"200-byte reply", Fault::OversizeReply, RET_CHIP_NOT_THIS_ANSWER},
        {"length field beyond the PDU", Fault::LengthBeyondPdu, RET_CHIP_NOT_THIS_ANSWER},
        {"mod 2", Fault::Mod2, RET_SDK_BAD_PARAM},
        {"short PDU", Fault::ShortPdu, RET_SDK_FORMATE_FAIL},
        {"bad padding", Fault::BadPadding, RET_SDK_FORMATE_FAIL},
        {"not whole blocks", Fault::UnalignedCipher, RET_SDK_FORMATE_FAIL},
        {"bad lrc", Fault::BadLrc, RET_DRIVER_FORMAT_ERROR},
        {"bad tail", Fault::BadTail, RET_DRIVER_FORMAT_ERROR},
        {"silence", Fault::Silence, RET_DRIVER_TIMEOUT},
    };
    for (const Case& c : cases) {
        settings.fault = c.fault;
        reply = kUntouched;
        EXPECT_EQ(run(SUB_DEVICE_INFO), c.expected) << c.what;
        EXPECT_TRUE(untouched(reply)) << c.what;
    }
}

TEST_F(ChipCommandTest, ForeignAnswersBeforeTheRealOne) {
    settings.fault = Fault::ForeignSeq;
    settings.faultCount = 2;
    EXPECT_EQ(run(SUB_DEVICE_INFO), 0u);
    settings.faultCount = 3;  // the third foreign answer is taken, and it is a good one
    EXPECT_EQ(run(SUB_DEVICE_INFO), 0u);
}

TEST_F(ChipCommandTest, StatusWordsReachTheCallerWithTheReplyUntouched) {
    settings.forcedStatus = 5;
    EXPECT_EQ(run(SUB_CLEAR_PAIRING), static_cast<uint32_t>(RET_PRD_CHECK_CRC_ER));
    EXPECT_TRUE(untouched(reply));
    settings.forcedStatus = 0x6A82;
    settings.statusCmd = 0x23;
    EXPECT_EQ(run(SUB_CLEAR_PAIRING), 0x16A82u);
    EXPECT_EQ(run(SUB_DEVICE_INFO), 0u);  // only 0x23 is refused
}

TEST_F(ChipCommandTest, FrameSpreadOverReportsWithZeroPadding) {
    settings.protectAnswers = true;
    // A chunk of 7 is shorter than the smallest frame, and 100 exceeds the 64-byte report, so the
    // frame has to be reassembled whatever the split.
    for (size_t chunk : {size_t{7}, size_t{16}, size_t{63}, size_t{64}, size_t{100}}) {
        emu::ReceiverModel model(settings);
        emu::EmuLinkPort port(model, chunk);
        port.stream().setLeadingZeroChunks(2);
        const uint32_t hDev = testsupport::openSession(0, port.table());
        EXPECT_EQ(DNM_FpcChip592Cmd(hDev, &reply, SUB_DEVICE_INFO), 0u) << chunk;
        testsupport::closeSession(0);
    }
}

TEST_F(ChipCommandTest, HandlesThatDesignateNoOpenSession) {
    emu::ReceiverModel model(settings);
    emu::EmuLinkPort port(model);
    // Opening and closing slot 5 yields a stale handle. It still designates a slot, now free,
    // whereas the same value plus 16 designates none.
    const uint32_t hDev = testsupport::openSession(5, port.table());
    testsupport::closeSession(5);
    EXPECT_EQ(DNM_FpcChip592Cmd(0, &reply, 0), static_cast<uint32_t>(RET_SDK_BAD_HANDLE));
    EXPECT_EQ(DNM_FpcChip592Cmd(hDev, &reply, 0), static_cast<uint32_t>(RET_LINK_SLOT_FREE));
    EXPECT_EQ(DNM_FpcChip592Cmd(0x1234, &reply, 0), static_cast<uint32_t>(RET_LINK_NO_SLOT));
    EXPECT_EQ(DNM_FpcChip592Cmd(hDev + 16, &reply, 0), static_cast<uint32_t>(RET_LINK_NO_SLOT));
    EXPECT_EQ(port.sends(), 0);
    EXPECT_TRUE(untouched(reply));
}

TEST_F(ChipCommandTest, ArgumentsTheCommandCannotCarry) {
    emu::ReceiverModel model(settings);
    emu::EmuLinkPort port(model);
    const uint32_t hDev = testsupport::openSession(1, port.table());
    // 0x20 + 0xE0 = 0x100 no longer fits the single chip byte, so the command is refused before
    // anything is sent.
    EXPECT_EQ(DNM_FpcChip592Cmd(hDev, &reply, 0xE0), static_cast<uint32_t>(RET_SDK_BAD_PARAM));
    EXPECT_EQ(DNM_FpcChip592Cmd(hDev, nullptr, 0), static_cast<uint32_t>(RET_SDK_NULL_PORT));
    EXPECT_EQ(port.sends(), 0);
    testsupport::closeSession(1);
}

TEST(ChipCommandReply, ExactPayloadBytesAreHandedBack) {
    testsupport::ScriptedPort port;
    const uint32_t hDev = testsupport::openSession(2, port.table());
    // The answer is queued before the command runs, so it takes the current pduSeq. Its length
    // 0x000A = 10 covers the echoed 0x20 and the nine bytes handed back.
    port.answers.push_back(testsupport::linkFrame(
        0, pduSeq, {0x00, 0x00, 0x0A, 0x00, 0x20, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));
    DNM_CHIP_REPLY reply{};
    ASSERT_EQ(DNM_FpcChip592Cmd(hDev, &reply, 0), 0u);
    const uint8_t expected[9] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    EXPECT_EQ(0, std::memcmp(reply.data, expected, 9));
    testsupport::closeSession(2);
}

}  // namespace
