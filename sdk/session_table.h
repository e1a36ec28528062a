// The process-wide table of device sessions: 16 slots, each with its device
// operations table and its link. A device handle designates one slot; it is a
// small non-zero 32-bit value (not an address, which would not fit on 64-bit
// builds) and stays the same for a slot across its reuse.
#pragma once

#include <cstdint>

#include "veltrix/dev_record.h"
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
// The device options record of each slot (slot i uses record i); an open fills
// it, a close leaves it.
extern DevRecord usbDevRecords[USB_DEV_SLOTS];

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

// The lowest-numbered free slot, or -1.
int getFreeUsbPort();
// The lowest-numbered occupied slot whose device name begins with `name`, or -1.
int ISDevOpen(const char* name);
// Opens a session for the device name: its handle, or 0.
uint32_t initUsbDev(const char* name);
// 1 when a session was closed; 0 for a handle of no slot or a free one.
int cosFreeUsbDev(uint32_t hDev);
// 1 with the slot's device name (127 characters at most); 0 for no slot.
int getDevNameFromHdl(uint32_t hDev, char name[128]);
// Vendor and product from the fixed positions of a HID interface path.
bool parseVidPid(const char* name, uint16_t* vid, uint16_t* pid);
