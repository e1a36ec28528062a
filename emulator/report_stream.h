// Cuts the model's answer frames into input-report chunks the way a HID
// receiver sends them: fixed-size reports, the last one of a frame padded
// with zeros, optionally preceded by all-zero reports.
#pragma once

#include <cstddef>
#include <cstdint>

#include "emulator/receiver_model.h"

namespace emu {

class ReportStream {
public:
    ReportStream(ReceiverModel& model, size_t chunkLen);

    // All-zero reports sent ahead of every answer frame.
    void setLeadingZeroChunks(int count) { leadingZeroChunks_ = count; }
    size_t chunkLen() const { return chunkLen_; }

    // Fills `out` (chunkLen bytes) with the next report's bytes after the
    // report ID. False when the receiver has nothing to say.
    bool nextChunk(uint8_t* out);

private:
    ReceiverModel& model_;
    size_t chunkLen_;
    int leadingZeroChunks_ = 0;
    int zeroChunksLeft_ = 0;
    uint8_t frame_[FRAME_MAX];
    size_t frameLen_ = 0;
    size_t sent_ = 0;
};

}  // namespace emu
