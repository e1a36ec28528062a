// The emulated receiver behind a HID interface of the simulated machine: it
// takes output reports (report ID 0, the frame bytes, zero padding), hands
// each whole request frame to the firmware model, and answers with input
// reports cut from the model's answer frames.
#pragma once

#include <cstdint>

#include "emulator/receiver_model.h"
#include "emulator/report_stream.h"
#include "emulator/request_assembler.h"
#include "platform/sim/sim_platform.h"

namespace emu {

class SimReceiver final : public platform::sim::SimDevice {
public:
    // `inputReportLen` counts the report-ID byte, as the HID capabilities do.
    SimReceiver(ReceiverModel& model, uint32_t inputReportLen);

    void outputReport(const uint8_t* report, uint32_t len) override;
    bool inputReport(uint8_t* report, uint32_t len) override;

    ReportStream& stream() { return stream_; }

private:
    ReceiverModel& model_;
    ReportStream stream_;
    RequestAssembler assembler_;
};

}  // namespace emu
