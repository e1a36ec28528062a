// The device API through which the clear-pairing procedure talks to a
// receiver (declared for other programs in veltrix/device_api.h), and what
// its implementation needs besides.
#pragma once

#include <cstdint>

#include "veltrix/device_api.h"

// The chip command code every chip command carries in its request PDU.
constexpr uint32_t CMD_CHIP = 0x0020;
constexpr uint32_t SUB_CMD_MAX = 0xDF;  // beyond this the command byte would not fit
constexpr uint32_t CHIP_REPLY_PAYLOAD_LEN = 10;

// Opens the device of this name (a device path from the listing) into a
// session slot, as DNM_OpenDeviceA opens the one its rule picks.
uint32_t openNamedDevice(uint32_t* hDev, const char* name);
