// The process-wide table of device sessions: 16 slots, each with its device
// operations table and its link. A device handle designates one slot; it is a
// small non-zero 32-bit value (not an address, which would not fit on 64-bit
// builds) and stays the same for a slot across its reuse.
//
// Threads: the slots' states and names are guarded by sessionTableLock(),
// held for moments only; each slot's `session` mutex is held through a
// transaction, an open and a close of that slot, so calls on one session
// follow one another while other sessions go on. A thread that holds both
// takes the session's first.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "link/clink.h"
#include "link/dev_opt.h"
#include "veltrix/dev_record.h"

constexpr int USB_DEV_SLOTS = 16;
constexpr int32_t FREE_SLOT = 255;
constexpr int32_t OPENING_SLOT = 254;  // taken by an open still under way

struct UsbDev {
    // The slot's own number while occupied, FREE_SLOT while free, OPENING_SLOT
    // while an open is under way. Changed under sessionTableLock() (an open
    // or close holding the session's lock besides), so a thread that holds
    // the session's lock reads it without the table's.
    std::atomic<int32_t> iUsbPort{FREE_SLOT};
    ::devOpt devOpt;
    CLink link;
    std::mutex session;
};

std::mutex& sessionTableLock();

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

// The lowest-numbered free slot, or -1 (with sessionTableLock() held).
int getFreeUsbPort();
// The lowest-numbered occupied slot (or one being opened) that holds the
// device `name` names, or -1 (with sessionTableLock() held). Device paths are
// compared whole and without regard to case, as the system opens them: two
// spellings of one path are one receiver. The empty name (the port's search
// by identifiers, which may take any receiver) finds any occupied slot.

int ISDevOpen(const char* name);
// Opens a session for the device name: its handle, or 0.
uint32_t initUsbDev(const char* name);
// 1 when a session was closed; 0 for a handle of no slot or a free one.
int cosFreeUsbDev(uint32_t hDev);
// 1 with the slot's device name (127 characters at most); 0 for no slot.
int getDevNameFromHdl(uint32_t hDev, char name[128]);
// Vendor and product from the fixed positions of a HID interface path.
bool parseVidPid(const char* name, uint16_t* vid, uint16_t* pid);
