/*
 * Joins two paths around one model: output bytes pass through the assembler into the model, and
 * later input reports drain its queued answers through the stream.
 */
#include "emulator/sim_receiver.h"

#include <cstring>

namespace emu {

SimReceiver::SimReceiver(ReceiverModel& model, uint32_t inputReportLen)
    : model_(model), stream_(model, inputReportLen > 1 ? inputReportLen - 1 : 1) {}

void SimReceiver::outputReport(const uint8_t* report, uint32_t len) {
    for (uint32_t i = 1; i < len; ++i) {
        if (assembler_.push(report[i])) {
            model_.receiveRequest(assembler_.frame(), assembler_.frameLen());
            return;  // the rest of this report is padding
        }
    }
}

bool SimReceiver::inputReport(uint8_t* report, uint32_t len) {
    std::memset(report, 0, len);
    // The report ID takes one byte, so 64-byte chunks need a 65-byte buffer.
    if (len < 2 || len - 1 < stream_.chunkLen()) return false;
    return stream_.nextChunk(report + 1);
}

}  // namespace emu
