/*
 * Joins the transaction code to the receiver model through a table of static functions that find
 * their object again through hPort. A send passes the request to the model at once; a receive
 * pulls report chunks from the stream and feeds them to the frame parser until it has a whole
 * frame. Nothing here waits: when the stream has no chunk, the receive reports a timeout
 * immediately.
 */
#include "emulator/emu_link_port.h"

#include <cstring>

#include "veltrix/frame_parsers.h"
#include "veltrix/ret_codes.h"

namespace emu {

EmuLinkPort::EmuLinkPort(ReceiverModel& model, size_t chunkLen) : model_(model), stream_(model, chunkLen), record_{} {
    record_.rxdFormate = pkgRxdFormate;
}

::devOpt EmuLinkPort::table() {
    ::devOpt table{};
    // The table holds a bare pointer, so the port must outlive every table made from it.
    table.hPort = this;
    table.openDev = open;
    table.closeDev = close;
    table.txdPkg = txd;
    table.rxdPkg = rxd;
    table.devOption = record_;
    return table;
}

void EmuLinkPort::setObserver(FrameObserver observer, void* context) {
    observer_ = observer;
    observerContext_ = context;
}

int32_t EmuLinkPort::open(void* hPort) {
    auto* self = static_cast<EmuLinkPort*>(hPort);
    self->open_ = true;
    return RET_DRIVER_OK;
}

int32_t EmuLinkPort::close(void* hPort) {
    auto* self = static_cast<EmuLinkPort*>(hPort);
    self->open_ = false;
    return RET_DRIVER_OK;
}

int32_t EmuLinkPort::txd(void* hPort, const uint8_t* data, int32_t len, uint32_t* sent) {
    auto* self = static_cast<EmuLinkPort*>(hPort);
    *sent = 0;
    if (!self->open_) return RET_DRIVER_DEV_NOT_OPENED;
    // Counts only sends on an open port; refused ones return above.
    ++self->sends_;
    // The observer sees the request before the model acts on it.
    if (self->observer_ != nullptr) self->observer_(self->observerContext_, true, data, static_cast<size_t>(len));
    self->model_.receiveRequest(data, static_cast<size_t>(len));
    *sent = static_cast<uint32_t>(len);
    return RET_DRIVER_OK;
}

int32_t EmuLinkPort::rxd(void* hPort, uint8_t* buffer, int32_t, uint32_t* received) {
    auto* self = static_cast<EmuLinkPort*>(hPort);
    *received = 0;
    // The parser is read from the port's own record, not from the copy placed in the table.
    const PkgFormateFn parse = self->record_.rxdFormate;
    if (parse == nullptr) return RET_DRIVER_NULLPORT;
    // A closed port hears nothing, like a receiver that has gone away.
    if (!self->open_) return RET_DRIVER_TIMEOUT;
    uint32_t frameLen = 0;
    parse(nullptr, 0, buffer, &frameLen);
    // The stream's chunk length must not exceed this buffer.
    uint8_t chunk[PKG_FRAME_BUFFER_SIZE];
    const uint32_t chunkLen = static_cast<uint32_t>(self->stream_.chunkLen());
    for (;;) {
        if (!self->stream_.nextChunk(chunk)) return RET_DRIVER_TIMEOUT;
        const int32_t result = parse(chunk, chunkLen, buffer, &frameLen);
        if (result < 0) return RET_DRIVER_FORMAT_ERROR;
        // Positive results keep the loop going: with 64-byte chunks a 100-byte frame is still
        // incomplete after the first and done with the second.
        if (result == 0) break;
    }
    *received = frameLen;
    if (self->observer_ != nullptr) self->observer_(self->observerContext_, false, buffer, frameLen);
    return RET_DRIVER_OK;
}

}  // namespace emu
