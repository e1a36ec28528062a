// The stand-in must answer as the receiver does, byte for byte, or the
// product's tests would prove nothing.
#include "emulator/receiver_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "emulator/report_stream.h"
#include "support/frames.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The payload is 0x20, a zero, a two-byte length of 1 (low byte first) and the chip byte. Framing
// adds seven bytes before it and three after, hence the 15 passed with each request.
Bytes chipRequest(uint8_t seq, uint8_t chipByte) {
    return testsupport::linkFrame(0, seq, {0x20, 0x00, 0x01, 0x00, chipByte});
}

// Shrinks the buffer to the count takeAnswer returns, so an empty result means no answer was
// waiting.
Bytes take(emu::ReceiverModel& model) {
    Bytes frame(emu::FRAME_MAX);
    frame.resize(model.takeAnswer(frame.data(), frame.size()));
    return frame;
}

TEST(ReceiverModel, AnswersTheDeviceInformationInTheClear) {
    emu::ReceiverSettings settings;
    settings.deviceKind = 0;
    emu::ReceiverModel model(settings);
    model.receiveRequest(chipRequest(0x11, 0x20).data(), 15);
    const Bytes answer = take(model);
    ASSERT_EQ(answer.size(), 24u);
    const Bytes pdu(answer.begin() + 7, answer.end() - 3);
    // Framing the 14-byte payload (24 - 7 - 3) again must give the same bytes, which checks
    // header, trailer and echoed sequence number together.
    EXPECT_EQ(answer, testsupport::linkFrame(0, 0x11, pdu));
    EXPECT_EQ(Bytes(pdu.begin(), pdu.begin() + 6), (Bytes{0x00, 0x00, 0x0A, 0x00, 0x20, 0x00}));
    EXPECT_TRUE(take(model).empty());
}

TEST(ReceiverModel, PairingAndMouseState) {
    emu::ReceiverSettings settings;
    settings.mouseOn = true;
    emu::ReceiverModel model(settings);
    model.receiveRequest(chipRequest(1, 0x21).data(), 15);
    EXPECT_EQ(take(model)[7], 0x00);  // status low byte: the mouse answers
    model.receiveRequest(chipRequest(2, 0x23).data(), 15);
    // Takes out the answer to 0x23, so that the last take reads the reply to request 3.
    take(model);
    EXPECT_FALSE(model.paired());
    model.receiveRequest(chipRequest(3, 0x21).data(), 15);
    EXPECT_EQ(take(model)[7], emu::STATUS_NO_MOUSE & 0xFF);  // nothing paired any more
}

TEST(ReceiverModel, CorruptRequestsGetNoAnswer) {
    emu::ReceiverModel model(emu::ReceiverSettings{});
    Bytes request = chipRequest(1, 0x20);
    // Damages only the trailer, just before the closing 0x55: an intact payload is not enough for
    // the request to be counted.
    request[13] ^= 1;
    model.receiveRequest(request.data(), request.size());
    EXPECT_EQ(model.requestsSeen(), 0);
    EXPECT_TRUE(take(model).empty());
}

TEST(ReportStream, CutsFramesIntoZeroPaddedReports) {
    emu::ReceiverModel model(emu::ReceiverSettings{});
    model.receiveRequest(chipRequest(1, 0x20).data(), 15);
    emu::ReportStream stream(model, 16);
    // One all-zero report comes first, then the 24-byte frame as 16 + 8 bytes.
    stream.setLeadingZeroChunks(1);
    Bytes chunk(16);
    ASSERT_TRUE(stream.nextChunk(chunk.data()));
    EXPECT_EQ(chunk, Bytes(16, 0));
    ASSERT_TRUE(stream.nextChunk(chunk.data()));
    EXPECT_EQ(chunk[0], 0xAA);
    ASSERT_TRUE(stream.nextChunk(chunk.data()));
    EXPECT_EQ(chunk[7], 0x55);  // 24-byte frame: the tail, then padding
    EXPECT_EQ(Bytes(chunk.begin() + 8, chunk.end()), Bytes(8, 0));
    EXPECT_FALSE(stream.nextChunk(chunk.data()));
}

}  // namespace
