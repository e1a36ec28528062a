// The operating-system seam. Every algorithm of the port library (interface
// walks, filters, opens, report chunking, receive loops, the location table)
// lives above it and is shared by all platforms; each operation here is one
// system call or one short fixed sequence of them, and holds no loop of ours.
//
// Backends: win32/ (the real Windows API), posix/ (Linux), sim/ (an in-memory
// machine for tests). The backend in force is process-wide; tests and the
// emulating front end install the simulated one.
#pragma once

#include <cstdint>

#include "veltrix/diagnostics.h"

namespace platform {

using OsHandle = uintptr_t;
constexpr OsHandle INVALID_OS_HANDLE = ~static_cast<OsHandle>(0);  // files and devices
constexpr OsHandle NO_OS_HANDLE = 0;                               // events and mutexes

// A set of present devices being walked; 0 means the set could not be had.
using DevSet = uintptr_t;

enum class WalkResult { Ok, Failed, NoMore };
// Probe: opened for reading only to read its attributes and closed again (the
// listing's look at each interface). Windows opens it as ReadOverlapped does;
// Linux answers from the enumeration without opening the node, since every
// first open of a hidraw node starts the device's polling.
enum class OpenMode { ReadOverlapped, Write, Probe };

struct HidAttributes {
    uint16_t vendorId;
    uint16_t productId;
    uint16_t versionNumber;
};

struct HidCaps {
    uint16_t inputReportByteLength;   // including the report-ID byte
    uint16_t outputReportByteLength;  // including the report-ID byte
};

class Platform {
public:
    virtual ~Platform() = default;

    // HID interfaces, in the platform's order.
    virtual DevSet hidInterfaceSet() = 0;
    // The device path of interface `index`. Failed when the interface's detail
    // cannot be fetched or its path does not fit `capacity` with its zero;
    // NoMore past the last interface.
    virtual WalkResult hidInterfacePath(DevSet set, uint32_t index, char* path, uint32_t capacity) = 0;
    virtual void releaseDevSet(DevSet set) = 0;
    // Interface `index` of the set as a diagnostics listing shows it, read
    // without sending anything to the device (zeroed first: what cannot be
    // read stays empty). Failed when not even its path (on Linux, its node)
    // can be had; NoMore past the last interface.
    virtual WalkResult describeHidInterface(DevSet set, uint32_t index, veltrix_hid_interface* info) = 0;

    // Opens a device path, sharing read and write, existing devices only.
    virtual OsHandle openDevice(const char* path, OpenMode mode) = 0;
    virtual bool hidAttributes(OsHandle device, HidAttributes* attributes) = 0;
    virtual bool hidCaps(OsHandle device, HidCaps* caps) = 0;
    // Writes one output report, blocking.
    virtual bool writeReport(OsHandle device, const uint8_t* report, uint32_t len, uint32_t* written) = 0;
    // Reads one input report of `len` bytes within `waitMs`, signalling
    // through `event`; returns `len` when it came, 0 otherwise (a pending read
    // is cancelled and the event reset before returning).
    virtual uint32_t readReport(OsHandle device, OsHandle event, uint8_t* report, uint32_t len, int32_t waitMs) = 0;
    // A manual-reset, non-signalled event; named when `name` is not null.
    virtual OsHandle createEvent(const char* name) = 0;
    virtual OsHandle createMutex(const char* name) = 0;
    virtual void closeHandle(OsHandle handle) = 0;
    virtual void sleepMs(uint32_t ms) = 0;

    // USB devices and their location text, for opening by hub and port.
    virtual bool hasLocationProperty() = 0;
    virtual DevSet usbDeviceSet() = 0;
    // The instance identifier of USB device `index` (only when the device also
    // has a device identifier).
    virtual WalkResult usbDeviceInstanceId(DevSet set, uint32_t index, char* id, uint32_t capacity) = 0;
    // Its location text ("Port_#0003.Hub_#0001"), in the ANSI code page.
    virtual bool usbDeviceLocation(DevSet set, uint32_t index, char* text, uint32_t capacity) = 0;

    // Serial ports. Opens a COM port by its Windows name ("\\\\.\\COM7"),
    // exclusively, for synchronous reading and writing.
    virtual OsHandle openComPort(const char* name) = 0;
    // 8 data bits, no parity, one stop bit, no flow control, at `baud`; other
    // settings as the port had them. False when they cannot be read or written.
    virtual bool configureComPort(OsHandle port, int32_t baud) = 0;
    // No write time limit, 2000-byte queues, each read call ending within
    // `readTimeoutMs`. Failures are ignored.
    virtual void setComTimeouts(OsHandle port, int32_t readTimeoutMs) = 0;
    // Drops pending reads and writes and clears both queues.
    virtual void purgeComPort(OsHandle port) = 0;
    virtual bool comWrite(OsHandle port, const uint8_t* data, uint32_t len, uint32_t* written) = 0;
    // One read call: returns when `len` bytes are there or the read time limit ends.
    virtual bool comRead(OsHandle port, uint8_t* buffer, uint32_t len, uint32_t* got) = 0;
    // The serial device map (which COM ports exist): its values in the
    // system's order. NO_OS_HANDLE when it cannot be read.
    virtual OsHandle serialMapOpen(uint32_t* valueCount, uint32_t* longestName) = 0;
    // One value's name and data; false when either cannot be read or the data
    // is larger than `dataCapacity`.
    virtual bool serialMapValue(OsHandle map, uint32_t index, char* name, uint32_t nameCapacity, uint8_t* data,
                                uint32_t dataCapacity, uint32_t* dataSize) = 0;
    virtual void serialMapClose(OsHandle map) = 0;
    // Calendar time in whole seconds.
    virtual int64_t calendarSeconds() = 0;

    // Profile (INI) files, with the meaning of the Windows profile functions.
    virtual uint32_t profileString(const char* section, const char* key, const char* fallback, char* out, uint32_t size,
                                   const char* path) = 0;
    virtual int32_t profileInt(const char* section, const char* key, int32_t fallback, const char* path) = 0;
    virtual bool currentDirectory(char* out, uint32_t size) = 0;
    virtual char directorySeparator() const = 0;
    // Where the test configuration (serial mode switch) lives on this platform.
    virtual const char* testConfigPath() = 0;
};

// The backend in force.
Platform& os();
// Installs a backend (tests, emulation); null restores the built-in one.
void setPlatform(Platform* backend);
// The backend this build talks to the machine with.
Platform& nativePlatform();

}  // namespace platform
