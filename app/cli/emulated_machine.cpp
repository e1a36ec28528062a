/*
 * Swaps a simulated HID bus, holding one emulated receiver, in as the process's platform for
 * exactly as long as the command runs.
 */
#include "app/cli/emulated_machine.h"

#include "emulator/sim_receiver.h"
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

int onEmulatedReceiver(const emu::ReceiverSettings& settings, const std::function<int()>& command) {
    emu::ReceiverModel receiver(settings);
    emu::SimReceiver firmware(receiver, 65);
    platform::sim::SimPlatform machine;
    platform::sim::SimInterface hid;
    hid.path = platform::sim::hidPath(0x2541, 0x2547, 0, "7&1a2b3c4d&0&0000");
    hid.name = "Tavrin receiver (emulated)";
    hid.attributes = platform::HidAttributes{0x2541, 0x2547, 0x0100};
    hid.caps = platform::HidCaps{65, 65};
    hid.device = &firmware;
    machine.addInterface(hid);
    platform::setPlatform(&machine);
    const int status = command();
    // The platform was given the address of a local, so it must let go before `machine` is
    // destroyed on return.
    platform::setPlatform(nullptr);
    return status;
}
