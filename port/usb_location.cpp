/*
 * Opens a HID device once a USB device with the wanted identifiers is confirmed at a given hub and
 * port, and records the open in a process-wide table. The open first searches the present USB
 * devices, then walks the HID interfaces for an unregistered path that fits the identifiers, and
 * succeeds only if a table entry can be taken. Closing frees that entry, found by the hub and port
 * the open stored. Table accesses here hold one mutex, which is not held while devices are opened.
 */
#include "port/usb_location.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/platform.h"
#include "port/usb_hid_api.h"

using platform::INVALID_OS_HANDLE;
using platform::OpenMode;
using platform::WalkResult;

// Static storage starts zeroed, so each entry begins free with an empty path.
LocationEntry locationTable[LOCATION_TABLE_SIZE];

namespace {

// Guards the table: sessions open and close from several threads.
std::mutex locationLock;

constexpr uint32_t INSTANCE_ID_CHARS = 200;
constexpr uint32_t LOCATION_TEXT_CHARS = 200;

// Takes locationLock itself, so a caller must not hold it: std::mutex is not recursive. Released
// entries have an empty path and match no real one.
bool pathRegistered(const char* path) {
    const std::lock_guard<std::mutex> hold(locationLock);
    for (const LocationEntry& entry : locationTable)
        if (std::strcmp(entry.path, path) == 0) return true;
    return false;
}

// The free entry to take, or null when this location is already open or the
// table is full (with locationLock held).
LocationEntry* entryToTake(uint16_t vid, uint16_t pid, int hub, int port) {
    LocationEntry* free = nullptr;
    for (LocationEntry& entry : locationTable) {
        if (entry.inUse && entry.vid == vid && entry.pid == pid && entry.hubNo == hub && entry.portNo == port)
            return nullptr;
        // Remembered, not returned at once: if entry 0 is free but entry 1 holds this location,
        // the answer must still be null.
        if (!entry.inUse && free == nullptr) free = &entry;
    }
    return free;
}

}  // namespace

bool FindUsbByLocation(uint16_t vid, uint16_t pid, int hub, int port) {
    platform::Platform& os = platform::os();
    if (!os.hasLocationProperty()) return false;
    const platform::DevSet set = os.usbDeviceSet();
    if (set == 0) return false;
    char ids[32];
    std::snprintf(ids, sizeof ids, "USB\\VID_%04X&PID_%04X", vid, pid);
    char place[32];
    // Port 3 on hub 2 gives "Port_#0003.Hub_#0002"; strstr below is case-sensitive, so the
    // uppercase hex digits matter.
    std::snprintf(place, sizeof place, "Port_#%04X.Hub_#%04X", static_cast<unsigned>(port), static_cast<unsigned>(hub));
    bool found = false;
    for (uint32_t index = 0; !found; ++index) {
        char instanceId[INSTANCE_ID_CHARS];
        const WalkResult walk = os.usbDeviceInstanceId(set, index, instanceId, sizeof instanceId);
        if (walk == WalkResult::NoMore) break;
        // A failed read skips one device; only NoMore or a match ends the walk.
        if (walk == WalkResult::Failed || std::strstr(instanceId, ids) == nullptr) continue;
        char location[LOCATION_TEXT_CHARS];
        if (!os.usbDeviceLocation(set, index, location, sizeof location)) continue;
        found = std::strstr(location, place) != nullptr;
    }
    os.releaseDevSet(set);
    return found;
}

void releaseLocation(int hub, int port) {
    const std::lock_guard<std::mutex> hold(locationLock);
    for (LocationEntry& entry : locationTable) {
        if (entry.hubNo == hub && entry.portNo == port) {
            // Zeroing clears inUse and path together, so both the location and the path can be
            // registered again.
            std::memset(&entry, 0, sizeof entry);
            return;
        }
    }
}

int CUsbHidApi::OpenByLocation(uint16_t vid, uint16_t pid, int hub, int port, int) {
    platform::Platform& os = platform::os();
    if (!os.hasLocationProperty()) return 0;
    closeAll();
    if (!FindUsbByLocation(vid, pid, hub, port)) return 0;
    hEvent = os.createEvent(nullptr);
    if (hEvent == platform::NO_OS_HANDLE) return 0;
    const platform::DevSet set = os.hidInterfaceSet();
    if (set == 0) return 0;

    int opened = 0;
    for (uint32_t index = 0; !opened; ++index) {
        const WalkResult walk = os.hidInterfacePath(set, index, detail, DETAIL_PATH_CAPACITY);
        if (walk == WalkResult::NoMore) break;
        // A path the table cannot hold is passed over; one already in the
        // table is open at another location.
        if (walk == WalkResult::Failed || std::strlen(detail) >= sizeof locationTable[0].path || pathRegistered(detail))
            continue;
        if (!openReadIfIdentified(vid, pid)) continue;
        hWrite = os.openDevice(detail, OpenMode::Write);
        if (hWrite == INVALID_OS_HANDLE) {
            closeFile(hRead);
            continue;
        }
        hubNo = hub;
        portNo = port;
        {
            const std::lock_guard<std::mutex> hold(locationLock);
            // Choosing and filling the entry under one lock keeps two threads from taking the same
            // one.
            LocationEntry* entry = entryToTake(vid, pid, hub, port);
            if (entry != nullptr) {
                *entry = LocationEntry{vid, pid, hub, port, 1, {}};
                // Fits: the walk passed over paths of 256 characters or more, leaving room for the
                // terminator.
                std::strcpy(entry->path, detail);
                opened = 1;
            }
        }
        // Without an entry the device must not stay open; both handles go before the next
        // interface is tried.
        if (!opened) {
            closeFile(hWrite);
            closeFile(hRead);
        }
    }
    os.releaseDevSet(set);
    return opened;
}

void CUsbHidApi::CloseHandles() {
    closeFile(hRead);
    closeFile(hWrite);
    releaseLocation(hubNo, portNo);
}
