// The serial operations of a machine that has no COM ports (the simulated
// one, the browser): every open fails, and nothing else is ever reached.
#pragma once

#include "platform/platform.h"

namespace platform {

class NoSerialPorts : public Platform {
public:
    OsHandle openComPort(const char*) override { return INVALID_OS_HANDLE; }
    bool configureComPort(OsHandle, int32_t) override { return false; }
    void setComTimeouts(OsHandle, int32_t) override {}
    void purgeComPort(OsHandle) override {}
    bool comWrite(OsHandle, const uint8_t*, uint32_t, uint32_t* written) override {
        *written = 0;
        return false;
    }
    bool comRead(OsHandle, uint8_t*, uint32_t, uint32_t* got) override {
        *got = 0;
        return false;
    }
    OsHandle serialMapOpen(uint32_t*, uint32_t*) override { return NO_OS_HANDLE; }
    bool serialMapValue(OsHandle, uint32_t, char*, uint32_t, uint8_t*, uint32_t, uint32_t*) override { return false; }
    void serialMapClose(OsHandle) override {}
};

}  // namespace platform
