/*
 * Reads one HID device option and its value into HidDeviceOptions. The name is recognised first,
 * then the presence of a value is checked, and only then is the value converted. Kinds and
 * descriptors are taken as text or hex bytes; the remaining options share one number conversion.
 */
#include "emulator/hid_device_options.h"

#include <cstdlib>
#include <cstring>

#include "emulator/hid_function.h"

namespace emu {

int parseHidDeviceOption(int argc, char** argv, int index, HidDeviceOptions& options, const char** error) {
    const char* option = argv[index];
    const bool ours = std::strcmp(option, "--vid") == 0 || std::strcmp(option, "--pid") == 0 ||
                      std::strcmp(option, "--device") == 0 || std::strcmp(option, "--descriptor") == 0 ||
                      std::strcmp(option, "--report-len") == 0 || std::strcmp(option, "--pad-to") == 0 ||
                      std::strcmp(option, "--unplug-after") == 0;
    // Tested before the value, so an unknown option in last place gives 0 and not an error.
    if (!ours) return 0;
    if (index + 1 >= argc) {
        *error = "needs a value";
        return -1;
    }
    const char* value = argv[index + 1];
    if (std::strcmp(option, "--device") == 0) {
        // The kind is not checked here; buildDescriptor refuses names it does not know.
        options.kinds.push_back(value);
        return 2;
    }
    if (std::strcmp(option, "--descriptor") == 0) {
        if (parseHexDescriptor(value, options.descriptor)) return 2;
        *error = "not a descriptor in hex";
        return -1;
    }
    // Identifiers are hex with or without 0x, so \"2541\" means 0x2541; lengths and counts are
    // decimal.
    const bool hex = std::strcmp(option, "--vid") == 0 || std::strcmp(option, "--pid") == 0;
    char* end = nullptr;
    const unsigned long number = std::strtoul(value, &end, hex ? 16 : 10);
    // Empty text also leaves `end` at a zero byte, so it needs its own test.
    if (*end != '\0' || *value == '\0') {
        *error = "not a number";
        return -1;
    }
    if (std::strcmp(option, "--vid") == 0) options.vid = static_cast<uint16_t>(number);
    if (std::strcmp(option, "--pid") == 0) options.pid = static_cast<uint16_t>(number);
    if (std::strcmp(option, "--unplug-after") == 0) options.unplugAfter = static_cast<long>(number);
    if (std::strcmp(option, "--pad-to") == 0) {
        // Exactly MAX_REPORT_DESCRIPTOR bytes is still allowed.
        if (number > MAX_REPORT_DESCRIPTOR) {
            *error = "longer than a report descriptor may be";
            return -1;
        }
        options.padTo = static_cast<unsigned>(number);
    }
    if (std::strcmp(option, "--report-len") == 0) {
        if (number < 1 || number > 4096) {
            *error = "report length out of 1..4096";
            return -1;
        }
        options.reportLen = static_cast<unsigned>(number);
    }
    return 2;
}

}  // namespace emu
