/*
 * Rebuilds request frames byte by byte; a finished frame stays valid only until the next push,
 * which clears its length and may overwrite the buffer.
 */
#include "emulator/request_assembler.h"

namespace emu {

bool RequestAssembler::push(uint8_t byte) {
    complete_ = 0;
    if (len_ == 0 && byte != 0xAA) return false;
    frame_[len_++] = byte;
    if (len_ < 3) return false;
    const size_t total = static_cast<size_t>(frame_[1] << 8 | frame_[2]) + 10;
    if (total > FRAME_MAX) {
        len_ = 0;  // no frame is that long: hunt again
        return false;
    }
    if (len_ < total) return false;
    complete_ = len_;
    len_ = 0;
    return true;
}

}  // namespace emu
