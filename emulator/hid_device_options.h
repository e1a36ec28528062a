// The command-line options that describe an emulated HID device, shared by
// its fronts (tavrin-hid, tavrin-usb): identifiers, device kinds, a report
// descriptor of the caller's own, report length, padding, an unplug.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace emu {

struct HidDeviceOptions {
    uint16_t vid = 0x2541;
    uint16_t pid = 0x2547;
    std::vector<std::string> kinds;   // one per --device, in order
    std::vector<uint8_t> descriptor;  // --descriptor
    unsigned reportLen = 64;
    unsigned padTo = 0;
    long unplugAfter = 0;
};

// Reads the option at argv[index] and its value into `options`. Returns 2
// when it was one of these, 0 when it is not, -1 when its value is missing
// or wrong (`error` says why).
int parseHidDeviceOption(int argc, char** argv, int index, HidDeviceOptions& options, const char** error);

}  // namespace emu
