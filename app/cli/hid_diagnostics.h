// What the command line tells about the machine's HID devices: the `devices`
// listing, from the library's listing of every interface.
#pragma once

#include <string>
#include <vector>

#include "port/receiver_interfaces.h"
#include "veltrix/diagnostics.h"

// The interface of this device path (compared as Windows compares them,
// without regard to case) in `list`; null when it is not there.
const veltrix_hid_interface* findHidInterface(const std::vector<veltrix_hid_interface>& list, const std::string& path);

// Prints every HID interface, one a line, tab-separated: path, VVVV:PPPP,
// usage page:usage, input, output and feature report lengths as Windows
// counts them, and on Linux the node; or one JSON document of their records.
// Returns how many it listed.
int printHidInterfaces(bool json);
