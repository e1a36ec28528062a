// Puts a port into a session slot the way opening a device does, for tests
// of code that starts from a device handle.
#pragma once

#include "link/dev_opt.h"
#include "sdk/session_table.h"

namespace testsupport {

inline uint32_t openSession(int slot, const devOpt& table) {
    initUsbDevTable();
    UsbDev& dev = usbDevTable[slot];
    dev.devOpt = table;
    dev.iUsbPort = slot;
    dev.link.linkSetup(dev.devOpt);
    if (dev.link.linkf_openDev() != 0) return 0;
    return usbDevHandle(slot);
}

inline void closeSession(int slot) {
    usbDevTable[slot].link.linkReset();
    usbDevTable[slot].iUsbPort = FREE_SLOT;
}

}  // namespace testsupport
