// The process-wide table of device sessions: 16 slots, each with its device
// operations table and its link. A device handle designates one slot; it is a
// small non-zero 32-bit value (not an address, which would not fit on 64-bit
// builds) and stays the same for a slot across its reuse.
#pragma once

#include <cstdint>

#include "link/clink.h"
#include "link/dev_opt.h"

constexpr int USB_DEV_SLOTS = 16;
constexpr int32_t FREE_SLOT = 255;

struct UsbDev {
    int32_t iUsbPort = FREE_SLOT;  // the slot's own number while occupied, FREE_SLOT while free
    ::devOpt devOpt;
    CLink link;
};

extern UsbDev usbDevTable[USB_DEV_SLOTS];

// Marks every slot free, once per process.
void initUsbDevTable();
uint32_t usbDevHandle(int slot);
// The slot a handle designates, occupied or not, or -1.
int getUsbPortByHandle(uint32_t hDev);
// Always gives the slot record; returns 1 when the slot is occupied.
int getUsbDev(int slot, UsbDev** dev);
// 0 with the session's link; RET_SDK_BAD_HANDLE for 0, RET_LINK_NO_SLOT for a
// value that designates no slot, RET_LINK_SLOT_FREE for a closed session.
uint32_t getLinkByHandle(uint32_t hDev, CLink** link);
