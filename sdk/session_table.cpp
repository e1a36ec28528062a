/*
 * Turns device handles into slots of the session table and slots into their links. A handle is
 * checked in steps: zero, then the slot range, then whether the slot is occupied, each with its
 * own return code.
 */
#include "sdk/session_table.h"

#include "common/startup_order.h"
#include "veltrix/ret_codes.h"

namespace {

// Handles are this base plus the slot number: never 0, and unlikely to be
// mistaken for a small integer a caller passed by accident.
constexpr uint32_t HANDLE_BASE = 0x564C0100;

bool tableInitialised = false;

}  // namespace

UsbDev usbDevTable[USB_DEV_SLOTS] VELTRIX_STARTUP_ORDER(VELTRIX_STARTUP_SESSIONS);
DevRecord usbDevRecords[USB_DEV_SLOTS];

// Built on first use, so static initialisers in other files can already lock it.
std::mutex& sessionTableLock() {
    static std::mutex lock;
    return lock;
}

void initUsbDevTable() {
    const std::lock_guard<std::mutex> hold(sessionTableLock());
    if (tableInitialised) return;
    tableInitialised = true;
    for (UsbDev& dev : usbDevTable) dev.iUsbPort = FREE_SLOT;
}

uint32_t usbDevHandle(int slot) { return HANDLE_BASE + static_cast<uint32_t>(slot); }

// The subtraction is unsigned: 0x564C0105 gives slot 5, while a handle below the base wraps to a
// huge number and fails the same test.
int getUsbPortByHandle(uint32_t hDev) {
    const uint32_t slot = hDev - HANDLE_BASE;
    return slot < USB_DEV_SLOTS ? static_cast<int>(slot) : -1;
}

// The slot must already be in range; nothing checks it here.
int getUsbDev(int slot, UsbDev** dev) {
    *dev = &usbDevTable[slot];
    return usbDevTable[slot].iUsbPort == slot ? 1 : 0;
}

uint32_t getLinkByHandle(uint32_t hDev, CLink** link) {
    if (hDev == 0) return RET_SDK_BAD_HANDLE;
    const int slot = getUsbPortByHandle(hDev);
    if (slot < 0) return RET_LINK_NO_SLOT;
    UsbDev* dev = nullptr;
    if (getUsbDev(slot, &dev) == 0) return RET_LINK_SLOT_FREE;
    *link = &dev->link;
    return RET_DRIVER_OK;
}
