// A device operations table whose port is the emulated receiver: requests go
// straight to the firmware model, answers come back as 64-byte report chunks
// fed one by one to the port's frame parser, as the HID transport feeds them.
// Lets whole chip commands run through the real transaction and framing code
// without any transport.
#pragma once

#include <cstddef>
#include <cstdint>

#include "emulator/receiver_model.h"
#include "emulator/report_stream.h"
#include "link/dev_opt.h"

namespace emu {

constexpr size_t HID_CHUNK = 64;

// Sees every frame that crosses the port: requests as sent, answers as the
// parser assembled them.
using FrameObserver = void (*)(void* context, bool toDevice, const uint8_t* frame, size_t len);

class EmuLinkPort {
public:
    EmuLinkPort(ReceiverModel& model, size_t chunkLen = HID_CHUNK);

    // A table with this port's operations, hPort pointing here, and the link
    // frame parser in the record copy.
    ::devOpt table();

    void setObserver(FrameObserver observer, void* context);
    ReportStream& stream() { return stream_; }
    int sends() const { return sends_; }

private:
    static int32_t open(void* hPort);
    static int32_t close(void* hPort);
    static int32_t txd(void* hPort, const uint8_t* data, int32_t len, uint32_t* sent);
    static int32_t rxd(void* hPort, uint8_t* buffer, int32_t len, uint32_t* received);

    ReceiverModel& model_;
    ReportStream stream_;
    DevRecord record_;
    FrameObserver observer_ = nullptr;
    void* observerContext_ = nullptr;
    bool open_ = false;
    int sends_ = 0;
};

}  // namespace emu
