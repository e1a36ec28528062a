// The device API as the command line drives it: the receiver the user named
// (--device), or the procedure's own choice, which is said on standard error
// when several receivers are attached.
#pragma once

#include <string>

#include "app/clear_pairing.h"

class CliDeviceApi final : public DeviceApi {
public:
    // `path`: a device path from `veltrix list` or `devices`, or a
    // /dev/hidrawN node; empty for the procedure's choice.
    explicit CliDeviceApi(std::string path) : path_(std::move(path)) {}

    uint32_t openDevice(uint32_t* hDev, uint8_t selector, uint16_t* pid) override;
    uint32_t chipCommand(uint32_t hDev, DNM_CHIP_REPLY* reply, uint32_t subCmd) override {
        return realDeviceApi().chipCommand(hDev, reply, subCmd);
    }
    uint32_t closeDevice(uint32_t hDev) override { return realDeviceApi().closeDevice(hDev); }

private:
    std::string path_;
};

// How many receivers the listing finds.
int listedReceivers();
