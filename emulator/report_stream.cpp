#include "emulator/report_stream.h"

#include <cstring>

namespace emu {

// A report carries at least one byte and never more than a whole frame buffer.
ReportStream::ReportStream(ReceiverModel& model, size_t chunkLen)
    : model_(model),
      chunkLen_(chunkLen == 0          ? 1
                : chunkLen > FRAME_MAX ? FRAME_MAX
                                       : chunkLen),
      frame_{} {}

bool ReportStream::nextChunk(uint8_t* out) {
    if (sent_ >= frameLen_) {
        frameLen_ = model_.takeAnswer(frame_, sizeof frame_);
        sent_ = 0;
        if (frameLen_ == 0) return false;
        zeroChunksLeft_ = leadingZeroChunks_;
    }
    std::memset(out, 0, chunkLen_);
    if (zeroChunksLeft_ > 0) {
        --zeroChunksLeft_;
        return true;
    }
    const size_t n = frameLen_ - sent_ < chunkLen_ ? frameLen_ - sent_ : chunkLen_;
    std::memcpy(out, frame_ + sent_, n);
    sent_ += n;
    return true;
}

}  // namespace emu
