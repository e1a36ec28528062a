// The device API as the command line drives it: the receiver the user named
// (--device), or the procedure's own choice, which is said on standard error
// when several receivers are attached.
#pragma once

#include <string>

#include "app/clear_pairing.h"
#include "app/listed_receivers.h"

// What --device named, resolved: a device path as the listing gives them, or
// `problem` saying why there is none.
struct NamedDevice {
    std::string path;
    std::string problem;
};

// A device path from `veltrix list` or `devices` stands for itself; anything
// else must be (or link to) a /dev/hidrawN node, a relative name resolved as
// the shell would, and names the node's vendor-defined interface (else its first).
NamedDevice resolveNamedDevice(const std::string& name);

// Whether the receiver `name` resolves to (or, for "", one the listing gives)
// is attached now and this user may open it.
bool receiverReady(const std::string& name);

class CliDeviceApi final : public DeviceApi {
public:
    // `name`: what --device gave (`given`), or a listed path the program
    // chose; empty for the procedure's choice.
    explicit CliDeviceApi(std::string name, bool given = true) : name_(std::move(name)), given_(given) {}

    uint32_t openDevice(uint32_t* hDev, uint8_t selector, uint16_t* pid) override;
    uint32_t chipCommand(uint32_t hDev, DNM_CHIP_REPLY* reply, uint32_t subCmd) override {
        return realDeviceApi().chipCommand(hDev, reply, subCmd);
    }
    uint32_t closeDevice(uint32_t hDev) override { return realDeviceApi().closeDevice(hDev); }

    // The path of the session the last open made; "" before one succeeded.
    const std::string& openedPath() const { return opened_; }

private:
    uint32_t openNamed(uint32_t* hDev, uint8_t selector, uint16_t* pid);

    std::string name_;
    bool given_;
    std::string opened_;
};

