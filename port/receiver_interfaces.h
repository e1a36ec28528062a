// What a receiver's interface is, wherever "every receiver attached" is
// meant: `--all`, `status`, the monitor and the window's rows, the permission
// hint. (Opening "the" receiver keeps the device
// API's own choice: the listing's first row that finds anything.)
#pragma once

#include <cstdint>
#include <vector>

#include "veltrix/diagnostics.h"

// Every HID interface the library sees now, in the system's order; empty
// when the system's list cannot be had (the failure noted for
// veltrix_last_error).
std::vector<veltrix_hid_interface> hidInterfacesNow();

// An interface of a receiver: identifiers the listing looks for (the 0x254F
// try or any row of the identifier table, the working configuration's
// included) on a vendor-defined collection, whatever its interface number.
// A receiver's keyboard and mouse collections are the system's, not ours.
bool isReceiverInterface(uint16_t vid, uint16_t pid, uint16_t usagePage);

// Every receiver interface attached now, in the system's order, whether or
// not this process may open it (`openable` says), with no limit on their
// number. Nothing is sent to any device.
std::vector<veltrix_hid_interface> attachedReceiverInterfaces();
