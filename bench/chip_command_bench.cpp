// Whole chip commands and a whole clear: on the simulated HID bus (listing,
// transport, reports, the emulated firmware) and straight through the
// emulator's link port, CPU time only (the simulated clock absorbs waits).
#include <benchmark/benchmark.h>

#include "app/clear_pairing.h"
#include "emulator/emu_link_port.h"
#include "support/quiet_view.h"
#include "support/sessions.h"
#include "support/sim_machine.h"
#include "veltrix/device_api.h"

namespace {

void BM_ChipCommand_SimulatedBus(benchmark::State& state) {
    testsupport::SimMachine machine;
    machine.addReceiver();
    uint32_t hDev = 0;
    if (DNM_OpenDeviceA(&hDev, 1, nullptr) != 0) {
        state.SkipWithError("no receiver");
        return;
    }
    for (auto _ : state) {
        DNM_CHIP_REPLY reply;
        benchmark::DoNotOptimize(DNM_FpcChip592Cmd(hDev, &reply, SUB_DEVICE_INFO));
    }
    DNM_CloseDevice(hDev);
}

void BM_ChipCommand_EmulatorLinkPort(benchmark::State& state) {
    emu::ReceiverModel model(emu::ReceiverSettings{});
    emu::EmuLinkPort port(model);
    const uint32_t hDev = testsupport::openSession(0, port.table());
    for (auto _ : state) {
        DNM_CHIP_REPLY reply;
        benchmark::DoNotOptimize(DNM_FpcChip592Cmd(hDev, &reply, SUB_DEVICE_INFO));
    }
    testsupport::closeSession(0);
}

void BM_ClearPairing_SimulatedBus(benchmark::State& state) {
    testsupport::SimMachine machine;
    machine.addReceiver();
    testsupport::QuietView view;
    uint32_t hDev = 0;
    for (auto _ : state) benchmark::DoNotOptimize(runClearPairing(view, hDev));
}

BENCHMARK(BM_ChipCommand_SimulatedBus);
BENCHMARK(BM_ChipCommand_EmulatorLinkPort);
BENCHMARK(BM_ClearPairing_SimulatedBus);

}  // namespace
