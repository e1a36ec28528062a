// The receiver firmware's own reassembly of request frames from the bytes it
// gets: it waits for a head byte (so zero padding and the serial preamble are
// passed over), learns the length from the header and takes that many bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "emulator/receiver_model.h"

namespace emu {

class RequestAssembler {
public:
    // Takes one byte; true when it completed a frame, which frame() then holds.
    bool push(uint8_t byte);
    const uint8_t* frame() const { return frame_; }
    size_t frameLen() const { return complete_; }

private:
    uint8_t frame_[FRAME_MAX] = {};
    size_t len_ = 0;
    size_t complete_ = 0;
};

}  // namespace emu
