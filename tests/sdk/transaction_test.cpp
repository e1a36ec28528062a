/*
 * Runs single command transactions over a real CLink whose port is scripted. A test queues answer
 * frames first and then calls dnmTxdAndRxd, which sends the request under the next value of pduSeq
 * and reads answers until it accepts one. getRet and getRsp then read the status and payload from
 * the accepted answer. pduSeq is shared by all commands, so SetUp resets it and tests ask nextSeq
 * for the number their answer must carry.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "link/clink.h"
#include "sdk/dnm_cmd.h"
#include "sdk/sm4.h"
#include "sdk/sm4_setting.h"
#include "support/frames.h"
#include "support/scripted_port.h"
#include "veltrix/ret_codes.h"

namespace {

using testsupport::linkFrame;
using Bytes = std::vector<uint8_t>;

// Builds status, length and payload, both numbers low byte first. lengthFieldExtra makes the
// length field claim more than is there: status 3 with three bytes and 200 extra starts 03 00 CB
// 00, as 203 is 0xCB.
Bytes answerPdu(uint16_t status, const Bytes& payload, int lengthFieldExtra = 0) {
    const size_t field = payload.size() + lengthFieldExtra;
    Bytes pdu(4 + payload.size());
    pdu[0] = static_cast<uint8_t>(status);
    pdu[1] = static_cast<uint8_t>(status >> 8);
    pdu[2] = static_cast<uint8_t>(field);
    pdu[3] = static_cast<uint8_t>(field >> 8);
    for (size_t i = 0; i < payload.size(); ++i) pdu[4 + i] = payload[i];
    return pdu;
}

// Enciphers as a protected answer would be. The padding adds 1 to 16 bytes, so the buffer is made
// large enough first and then cut to the real length.
Bytes protect(const Bytes& plain) {
    Bytes out(plain.size() + 16);
    uint32_t len = 0;
    sm4CbcEncrypt(plain.data(), static_cast<uint32_t>(plain.size()), out.data(), &len);
    out.resize(len);
    return out;
}

class TransactionTest : public ::testing::Test {
protected:
    // The port is declared before the link that uses its table, so it is constructed first and
    // destroyed last.
    testsupport::ScriptedPort port;
    CLink link;
    DNM_CMD cmd;

    void SetUp() override {
        link.linkSetup(port.table());
        ASSERT_EQ(link.linkf_openDev(), 0u);
        pduSeq = 0;
        start(0x0020, {0x20});
    }
    // Prepares cmd for a new transaction. The link is set after the memset, which would otherwise
    // wipe it.
    void start(uint32_t code, const Bytes& payload) {
        std::memset(&cmd, 0, sizeof cmd);
        cmd.init(code);
        cmd.link = &link;
        for (uint8_t b : payload) cmd.addByte(b);
    }
    // The sequence byte the next transaction will use.
    uint8_t nextSeq() const { return pduSeq.load(); }
    void answer(uint8_t mod, uint8_t seq, const Bytes& pdu) { port.answers.push_back(linkFrame(mod, seq, pdu)); }
};

// The two requests are equal except for the sequence byte at index 5 and the byte before the
// closing 0x55, which changes with it from 0x2B to 0x32.
TEST_F(TransactionTest, WorkedExampleFramesByteForByte) {
    answer(0, 0, answerPdu(0, {}));
    ASSERT_EQ(cmd.dnmTxdAndRxd(), 0u);
    start(0x0020, {0x20});
    answer(0, 1, answerPdu(0, {}));
    ASSERT_EQ(cmd.dnmTxdAndRxd(), 0u);
    ASSERT_EQ(port.sent.size(), 2u);
    EXPECT_EQ(port.sent[0],
              (Bytes{0xAA, 0x00, 0x05, 0x06, 0x00, 0x00, 0x00, 0x20, 0x00, 0x01, 0x00, 0x20, 0x01, 0x2B, 0x55}));
    EXPECT_EQ(port.sent[1],
              (Bytes{0xAA, 0x00, 0x05, 0x06, 0x00, 0x01, 0x00, 0x20, 0x00, 0x01, 0x00, 0x20, 0x01, 0x32, 0x55}));
}

// The counter is one byte wide, so 255 is followed by 0, and after three transactions it stands at
// 1.
TEST_F(TransactionTest, SequenceNumbersAreConsecutiveAndWrap) {
    pduSeq = 254;
    for (uint8_t expected : {254, 255, 0}) {
        start(0x0020, {0x21});
        answer(0, expected, answerPdu(0, {}));
        ASSERT_EQ(cmd.dnmTxdAndRxd(), 0u);
        EXPECT_EQ(port.sent.back()[5], expected);
        EXPECT_EQ(cmd.seq, expected);
    }
    EXPECT_EQ(pduSeq.load(), 1);
}

// The foreign answer carries status 1, so a getRet of 0 proves that the second answer was the one
// kept.
TEST_F(TransactionTest, ForeignSequenceNumbersAreSkipped) {
    answer(0, 9, answerPdu(0x0001, {}));
    answer(0, nextSeq(), answerPdu(0, {0xAB}));
    EXPECT_EQ(cmd.dnmTxdAndRxd(), 0u);
    EXPECT_EQ(port.receives, 2);
    EXPECT_EQ(cmd.getRet(), 0u);
}

// Skipping has a limit: the third answer is accepted although its number is 9 and not 0, and the
// matching fourth is never read. Its status 3 shows up as 0x10003.
TEST_F(TransactionTest, AfterThreeForeignAnswersTheThirdIsTaken) {
    answer(0, 7, answerPdu(0x0001, {}));
    answer(0, 8, answerPdu(0x0002, {}));
    answer(0, 9, answerPdu(0x0003, {}));
    answer(0, nextSeq(), answerPdu(0, {}));
    EXPECT_EQ(cmd.dnmTxdAndRxd(), 0u);
    EXPECT_EQ(port.receives, 3);
    EXPECT_EQ(cmd.getRet(), 0x10003u);
}

TEST_F(TransactionTest, AnswersThatCannotBeUsed) {
    struct Case {
        const char* what;
        uint8_t mod;
        Bytes pdu;
        uint32_t expected;
    };
    const Bytes twentyPlain = answerPdu(0, Bytes(16, 0x20));  // 20 bytes: pads to 32
    Bytes badPad(32, 0x20);                                   // deciphers to a last byte of 0x20
    Sm4Ctx ctx;
    sm4InitEncrypt(&ctx, sm4Setting().key);
    uint8_t chain[16];
    std::memcpy(chain, sm4Setting().iv, 16);
    // Enciphered without padding, so the last plain byte stays 0x20. That is 32, more than any
    // valid pad length.
    sm4CbcBlocks(&ctx, 32, chain, badPad.data(), badPad.data());
    Bytes unaligned = protect(twentyPlain);
    unaligned.pop_back();

    const Case cases[] = {
        {"mod 2", 2, answerPdu(0, {1, 2}), RET_SDK_BAD_PARAM},
        {"3-byte PDU", 0, {0, 0, 0}, RET_SDK_FORMATE_FAIL},
        {"protected, padding byte above 16", 1, badPad, RET_SDK_FORMATE_FAIL},
        {"protected, not whole blocks", 1, unaligned, RET_SDK_FORMATE_FAIL},
        {"protected, empty", 1, {}, RET_SDK_FORMATE_FAIL},
    };
    for (const Case& c : cases) {
        // Every case needs a fresh command, and nextSeq must be asked again because the
        // transaction before used up a number.
        start(0x0020, {0x20});
        answer(c.mod, nextSeq(), c.pdu);
        EXPECT_EQ(cmd.dnmTxdAndRxd(), c.expected) << c.what;
    }
}

TEST_F(TransactionTest, ProtectedAnswerIsDecipheredAndUnpadded) {
    // 16 plain bytes become 32 on the wire, the second block pure padding 0x10.
    const Bytes plain = answerPdu(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ASSERT_EQ(plain.size(), 16u);
    const Bytes wire = protect(plain);
    ASSERT_EQ(wire.size(), 32u);
    answer(1, nextSeq(), wire);
    ASSERT_EQ(cmd.dnmTxdAndRxd(), 0u);
    // pduLen is the length after the padding is removed: 4 header bytes plus 12 of payload.
    EXPECT_EQ(cmd.pduLen, 16);
    uint8_t payload[12];
    uint32_t len = sizeof payload;
    ASSERT_EQ(cmd.getRsp(payload, &len), 0u);
    EXPECT_EQ(Bytes(payload, payload + len), Bytes(plain.begin() + 4, plain.end()));
}

// The exchange itself succeeded, so dnmTxdAndRxd returns 0. The device's refusal appears only in
// getRet and getRsp, and neither the buffer nor its length is changed.
TEST_F(TransactionTest, StatusWordIsReportedAndNothingCopied) {
    answer(0, nextSeq(), answerPdu(0x0003, {9, 9, 9}));
    ASSERT_EQ(cmd.dnmTxdAndRxd(), 0u);
    EXPECT_EQ(cmd.getRet(), 0x10003u);
    uint8_t buffer[8] = {0x77, 0x77, 0x77};
    uint32_t len = sizeof buffer;
    EXPECT_EQ(cmd.getRsp(buffer, &len), 0x10003u);
    EXPECT_EQ(buffer[0], 0x77);
    EXPECT_EQ(len, 8u);
}

TEST_F(TransactionTest, GetRspCapacityRules) {
    const Bytes ten = {0x20, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    answer(0, nextSeq(), answerPdu(0, ten));
    ASSERT_EQ(cmd.dnmTxdAndRxd(), 0u);

    // A null buffer asks for the size alone, and the 123 passed in is ignored and replaced by 10.
    // When a real buffer is too small, the length is left alone and does not report the size
    // needed.
    uint32_t len = 123;
    EXPECT_EQ(cmd.getRsp(nullptr, &len), 0u);
    EXPECT_EQ(len, 10u);

    uint8_t buffer[16] = {};
    len = 5;
    EXPECT_EQ(cmd.getRsp(buffer, &len), static_cast<uint32_t>(RET_SDK_BUFFER_SMALL));
    EXPECT_EQ(len, 5u);
    EXPECT_EQ(buffer[0], 0);

    len = 0;  // a buffer with no room at all
    EXPECT_EQ(cmd.getRsp(buffer, &len), static_cast<uint32_t>(RET_SDK_BUFFER_SMALL));
    EXPECT_EQ(buffer[0], 0);

    len = 10;
    EXPECT_EQ(cmd.getRsp(buffer, &len), 0u);
    EXPECT_EQ(len, 10u);
    EXPECT_EQ(Bytes(buffer, buffer + 10), ten);
}

TEST_F(TransactionTest, GetRspNeverCopiesBeyondThePduThatArrived) {
    answer(0, nextSeq(), answerPdu(0, {1, 2, 3}, /*lengthFieldExtra=*/200));
    ASSERT_EQ(cmd.dnmTxdAndRxd(), 0u);
    // The buffer could hold the 203 bytes claimed, so the refusal must come from comparing the
    // length field with the PDU that arrived.
    uint8_t buffer[256];
    std::memset(buffer, 0x77, sizeof buffer);
    uint32_t len = sizeof buffer;
    EXPECT_EQ(cmd.getRsp(buffer, &len), static_cast<uint32_t>(RET_SDK_FORMATE_FAIL));
    EXPECT_EQ(len, sizeof buffer);
    EXPECT_EQ(buffer[0], 0x77);
}

TEST_F(TransactionTest, LinkFailures) {
    // A failure while sending is turned into RET_SEND_FAIL and nothing is read, whatever code the
    // port gave.
    port.txdResult = RET_DRIVER_TIMEOUT;
    EXPECT_EQ(cmd.dnmTxdAndRxd(), static_cast<uint32_t>(RET_SEND_FAIL));
    EXPECT_EQ(port.receives, 0);

    port.txdResult = 0;
    start(0x0020, {0x20});
    EXPECT_EQ(cmd.dnmTxdAndRxd(), static_cast<uint32_t>(RET_DRIVER_TIMEOUT));  // passed up unchanged
    // The two failed transactions used the numbers 0 and 1, so a late answer to either cannot
    // match the next request.
    EXPECT_EQ(pduSeq.load(), 2);                                               // stays advanced after failures

    start(0x0020, {0x20});
    cmd.link = nullptr;
    EXPECT_EQ(cmd.dnmTxdAndRxd(), static_cast<uint32_t>(RET_SDK_BAD_HANDLE));

    // A port claiming more than the buffer holds, also counts that would
    // read as negative numbers.
    for (uint32_t claimed : {PKG_MAX_FRAME + 1, 0x80000000u, 0x8000000Au, 0xFFFFFFFFu}) {
        start(0x0020, {0x20});
        answer(0, nextSeq(), answerPdu(0, {0x20, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        // The queued answer is valid in itself, so only the claimed length can cause the refusal.
        // Read as signed, 0x8000000A would be negative and pass a plain upper limit check.
        port.reportedLen = claimed;
        EXPECT_EQ(cmd.dnmTxdAndRxd(), static_cast<uint32_t>(RET_SDK_FORMATE_FAIL)) << claimed;
    }
}

TEST_F(TransactionTest, PayloadBeyondTheFrameBufferIsRefusedNotWritten) {
    start(0x0077, {});
    for (uint32_t i = 0; i < PDU_MAX_PAYLOAD; ++i) ASSERT_TRUE(cmd.addByte(static_cast<uint8_t>(i)));
    EXPECT_EQ(cmd.payloadLen, 2041u);
    // A refused byte changes neither the count nor the command fields, but the command remembers
    // it: the transaction below is turned down before anything is sent, so no shortened request
    // goes out.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(cmd.addByte(0xEE));
    EXPECT_EQ(cmd.payloadLen, 2041u);
    EXPECT_EQ(cmd.frameCmd, 6u);
    EXPECT_EQ(cmd.cmdCode, 0x77u);
    EXPECT_EQ(cmd.dnmTxdAndRxd(), static_cast<uint32_t>(RET_SDK_BAD_PARAM));
    EXPECT_TRUE(port.sent.empty());

    // The largest request that fits goes out whole: 2041 + 4 + 10 bytes.
    start(0x0077, Bytes(PDU_MAX_PAYLOAD, 0x5A));
    answer(0, nextSeq(), answerPdu(0, {}));
    ASSERT_EQ(cmd.dnmTxdAndRxd(), 0u);
    ASSERT_EQ(port.sent.back().size(), 2055u);
    EXPECT_EQ(port.sent.back().back(), 0x55);
}

}  // namespace
