// The clear-pairing procedure and the look without clearing, over a device
// API the tests can script; veltrix_clear_pairing and veltrix_get_pairing_status
// run them over the real one.
#pragma once

#include <cstdint>

#include "veltrix/clear.h"
#include "veltrix/device_api.h"

namespace veltrix {

class DeviceApi {
public:
    virtual ~DeviceApi() = default;
    virtual uint32_t openDevice(uint32_t* hDev, uint8_t selector, uint16_t* pid) = 0;
    virtual uint32_t openDevicePath(uint32_t* hDev, const char* path, uint16_t* pid) = 0;
    virtual uint32_t chipCommand(uint32_t hDev, DNM_CHIP_REPLY* reply, uint32_t subCmd) = 0;
    virtual uint32_t closeDevice(uint32_t hDev) = 0;
    // The session's device path into `path` (DEV_NAME_CHARS); "" when unknown.
    virtual void devicePath(uint32_t hDev, char* path) = 0;
};
DeviceApi& realDeviceApi();

// The open without a path tries 0x2541 / 0x254F before the other known receivers.
constexpr uint8_t CLEAR_OPEN_SELECTOR = 1;

int32_t clearPairing(DeviceApi& api, const char* path, veltrix_clear_result* result,
                     veltrix_outcome_callback onOutcome, void* context);
int32_t pairingStatus(DeviceApi& api, const char* path, veltrix_pairing_status* status);

}  // namespace veltrix
