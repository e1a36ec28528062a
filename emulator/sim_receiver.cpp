#include "emulator/sim_receiver.h"

#include <cstring>

namespace emu {

namespace {
constexpr uint8_t HEAD = 0xAA;
}

SimReceiver::SimReceiver(ReceiverModel& model, uint32_t inputReportLen)
    : model_(model), stream_(model, inputReportLen > 1 ? inputReportLen - 1 : 1), request_{} {}

void SimReceiver::outputReport(const uint8_t* report, uint32_t len) {
    // The firmware's own reassembly: wait for a head, learn the length from
    // the header, take that many bytes and drop the report padding after them.
    for (uint32_t i = 1; i < len; ++i) {
        const uint8_t byte = report[i];
        if (requestLen_ == 0 && byte != HEAD) continue;
        request_[requestLen_++] = byte;
        if (requestLen_ < 3) continue;
        const size_t total = static_cast<size_t>(request_[1] << 8 | request_[2]) + 10;
        if (total > FRAME_MAX) {
            requestLen_ = 0;  // no frame is that long: start hunting again
        } else if (requestLen_ == total) {
            model_.receiveRequest(request_, requestLen_);
            requestLen_ = 0;
            return;  // the rest of this report is padding
        }
    }
}

bool SimReceiver::inputReport(uint8_t* report, uint32_t len) {
    std::memset(report, 0, len);
    if (len < 2 || len - 1 < stream_.chunkLen()) return false;
    return stream_.nextChunk(report + 1);
}

}  // namespace emu
