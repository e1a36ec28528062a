// A session left open when the program ends. At exit the session slots'
// links are reset, closing their ports, and only then are the port objects
// destroyed. Under the address sanitizer the ports' storage is poisoned once
// they are destroyed, so the opposite order ends this program with a
// sanitizer report instead of exit status 0.
#include <cstdio>

#include "emulator/receiver_model.h"
#include "emulator/sim_receiver.h"
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "sdk/device_api.h"

namespace {
// Kept for the whole process, teardown included: made on the heap and never
// freed (reachable from here, so not a leak).
platform::sim::SimPlatform* machine = nullptr;
emu::ReceiverModel* model = nullptr;
emu::SimReceiver* firmware = nullptr;
}  // namespace

int main() {
    machine = new platform::sim::SimPlatform;
    model = new emu::ReceiverModel(emu::ReceiverSettings{});
    firmware = new emu::SimReceiver(*model, 65);
    platform::sim::SimInterface hid;
    hid.path = platform::sim::hidPath(0x2541, 0x2547, 0, "7&1a2b3c4d&0&0000");
    hid.attributes = platform::HidAttributes{0x2541, 0x2547, 0x0100};
    hid.device = firmware;
    machine->addInterface(hid);
    platform::setPlatform(machine);

    uint32_t hDev = 0;
    if (DNM_OpenDeviceA(&hDev, 1, nullptr) != 0) {
        std::fprintf(stderr, "teardown probe: the emulated receiver did not open\n");
        return 1;
    }
    DNM_CHIP_REPLY reply{};
    if (DNM_FpcChip592Cmd(hDev, &reply, 0) != 0) {
        std::fprintf(stderr, "teardown probe: no device information\n");
        return 1;
    }
    return 0;  // the session stays open
}
