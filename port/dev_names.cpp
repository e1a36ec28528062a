// Listing the attached receivers as device names: the receiver identifier
// table is searched row by row over the system's HID interfaces, and the first
// row that finds a device decides the list.
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/last_error.h"
#include "port/port_config.h"
#include "port/port_table.h"
#include "port/usb_port_comm.h"
#include "veltrix/dev_name_entry.h"
#include "veltrix/port_api.h"

namespace {

void writeEntry(char* list, int index, const char* name) {
    devNameEntry* entry = reinterpret_cast<devNameEntry*>(list) + index;
    std::memset(entry, 0, sizeof *entry);
    std::memcpy(entry->devName, name, strnlen(name, sizeof entry->devName - 1));
    std::snprintf(entry->nickName, sizeof entry->nickName, "Nick_%02d", index);
}

// Walks usbIdTable in order; the first row with devices gives the list.
int searchTable(const std::vector<hidDevEntry>& probed, hidDevEntry* found, uint16_t* listedPid) {
    for (const UsbIdRecord& row : usbIdTable) {
        if (row.vid == 0) break;
        const int count = CUsbHidApi::SelectHidDevices(probed, row.vid, row.pid, found, row.mi);
        if (count > 0) {
            *listedPid = row.pid;
            return count;
        }
    }
    return 0;
}

// The 0x254F try when asked, then the table's rows: the first that finds
// interfaces among `probed` gives them (with usbIdTableLock() held and the
// table loaded).
int selectReceivers(const std::vector<hidDevEntry>& probed, bool tryPid254F, hidDevEntry* found, uint16_t* listedPid) {
    if (tryPid254F) {
        const int count = CUsbHidApi::SelectHidDevices(probed, TRY_VID, TRY_PID, found, 0);
        if (count > 0) {
            *listedPid = TRY_PID;
            return count;
        }
    }
    return searchTable(probed, found, listedPid);
}

// The steps every list function shares; `tryPid254F` adds the 0x254F try.
int listDevices(char* list, bool tryPid254F, uint16_t* reportedPid) {
    veltrix::clearFailure();
    if (reportedPid != nullptr) *reportedPid = 0;
    if (list == nullptr) return 0;
    portTableInit();
    const std::lock_guard<std::mutex> hold(usbIdTableLock());
    if (usbMode == 0) {
        writeEntry(list, 0, "COMM");
        return 1;
    }
    // The short-lived transport's construction also resets the report wait;
    // the identifiers it would hold are not looked at, so none are read.
    CUsbPortComm searcher{WorkIds{}};
    loadUsbIdList();
    // One walk of the interfaces, each probed once, serves the 0x254F try
    // and every row.
    platform::Platform& os = platform::os();
    const platform::DevSet set = os.hidInterfaceSet();
    if (set == 0) return 0;
    const std::vector<hidDevEntry> probed = searcher.hid.ProbeHidDevices(set);
    os.releaseDevSet(set);
    hidDevEntry found[HID_ENUM_MAX];
    uint16_t listedPid = 0;
    const int count = selectReceivers(probed, tryPid254F, found, &listedPid);
    for (int i = 0; i < count; ++i) writeEntry(list, i, found[i].path);
    if (reportedPid != nullptr && count > 0) *reportedPid = listedPid;
    return count;
}

}  // namespace

extern "C" int32_t PORT_GetusbPortDevNameEx(int32_t, char* list, int32_t) { return listDevices(list, false, nullptr); }

extern "C" int32_t PORT_GetusbPortDevName(int32_t, char* list) { return listDevices(list, false, nullptr); }

extern "C" int32_t PORT_GetusbPortDevNameA(int32_t, char* list, uint8_t tryPid254F, uint16_t* pid) {
    return listDevices(list, tryPid254F != 0, pid);
}
