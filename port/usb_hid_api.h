// The state of one open HID interface and the searches over the system's HID
// interfaces: open by vendor/product/interface, open by USB location, and the
// listing of matching receivers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

// One search result: a device path of up to 127 characters and its identifiers.
struct hidDevEntry {
    char path[256];
    uint32_t vid;
    uint32_t pid;
};
constexpr int HID_ENUM_MAX = 16;
constexpr uint32_t HID_RESULT_PATH_MAX = 127;

constexpr uint32_t DETAIL_BUF_SIZE = 2048;
// The detail record starts with its 4-byte size field; the path follows.
constexpr uint32_t DETAIL_PATH_CAPACITY = DETAIL_BUF_SIZE - 4;

class CUsbHidApi {
public:
    CUsbHidApi();
    virtual ~CUsbHidApi();
    CUsbHidApi(const CUsbHidApi&) = delete;
    CUsbHidApi& operator=(const CUsbHidApi&) = delete;

    // 1 when an interface with these identifiers (mi -1 = any) was opened.
    int OpenByInterface(uint16_t vid, uint16_t pid, int mi);
    // Non-zero when the device at this hub and port was opened.
    int OpenByLocation(uint16_t vid, uint16_t pid, int hub, int port, int waitMs);
    // Closes the read and write handles and gives up this location's entry;
    // the event stays.
    void CloseHandles();
    // Lists up to 16 interfaces with these identifiers (0 = any; mi < 0 = any).
    int EnumHidDevices(uint16_t vid, uint16_t pid, hidDevEntry* entries, int reserved, int mi);
    // The interfaces of a walk the caller holds that can be opened, with
    // their identifiers: each probed once, however many searches of one
    // listing then look at them (SelectHidDevices).
    std::vector<hidDevEntry> ProbeHidDevices(platform::DevSet set);
    // Up to 16 of `probed` with these identifiers (0 = any; mi < 0 = any).
    static int SelectHidDevices(const std::vector<hidDevEntry>& probed, uint16_t vid, uint16_t pid,
                                hidDevEntry* entries, int mi);

    bool writeOpen() const { return hWrite != platform::INVALID_OS_HANDLE; }
    bool readOpen() const { return hRead != platform::INVALID_OS_HANDLE; }
    bool anyOpen() const { return writeOpen() || readOpen(); }
    // Closes whichever of the read, write and event handles are open.
    void closeAll();
    // Attributes and capabilities through the read handle.
    void readDeviceInfo();
    // Opens the interface at `detail` for reading and keeps it when it has
    // these identifiers (attributes and capabilities read); false with the
    // read handle closed otherwise.
    bool openReadIfIdentified(uint16_t vid, uint16_t pid);

    platform::OsHandle hWrite;
    platform::OsHandle hRead;
    int32_t hubNo;
    int32_t portNo;
    char* detail;  // the device path, inside detailBuf
    platform::HidAttributes attributes;
    platform::HidCaps caps;
    platform::OsHandle hEvent;
    char detailBuf[DETAIL_BUF_SIZE];
};

// What the "mi_" part of a device path or name says: the interface number of
// the (at most two) characters after the first "mi_", read as atoi reads them.
struct MiPart {
    bool present;
    int number;
    bool exactlyZeroZero;  // the two characters are "00"
};
MiPart findMiPart(const char* text);

// Closes a file or device handle if open and marks it closed.
void closeFile(platform::OsHandle& handle);
