// An in-memory machine for tests: a HID bus of interfaces in a fixed order,
// each with a Windows-style device path, attributes, report lengths and an
// optional device behind it; the USB devices above them with instance
// identifiers and location texts; a virtual clock that sleeps and report
// waits advance; open-handle accounting; named events and mutexes; and fault
// injection (fail the Nth call of an operation, unplug a device now or after
// N reports). Profile files are real files, read with our own reader.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/no_serial_ports.h"
#include "platform/platform.h"

namespace platform::sim {

enum class Op {
    InterfaceSet,
    InterfacePath,
    OpenRead,
    OpenWrite,
    Attributes,
    Caps,
    WriteReport,
    ReadReport,
    CreateEvent,
    UsbDeviceSet,
    Count
};

// Whatever sits behind a HID interface. Reports include the report-ID byte.
class SimDevice {
public:
    virtual ~SimDevice() = default;
    virtual void outputReport(const uint8_t* report, uint32_t len) = 0;
    // Fills one input report of `len` bytes; false when the device is silent.
    virtual bool inputReport(uint8_t* report, uint32_t len) = 0;
};

struct SimInterface {
    std::string path;
    std::string name;  // the product string
    HidAttributes attributes{};
    HidCaps caps{65, 65};
    SimDevice* device = nullptr;
    bool failDetail = false;
    bool failOpenRead = false;
    bool failOpenWrite = false;
    bool failAttributes = false;
    bool failCaps = false;
    bool present = true;
    int reportsBeforeUnplug = 0;  // unplugged once this many more reports passed; 0 = never
};

struct SimUsbDevice {
    std::string instanceId;  // "USB\\VID_2541&PID_2547\\5&1f2e3d4c&0&3"
    std::string location;    // "Port_#0003.Hub_#0001"
    bool hasDeviceId = true;
    bool locationReadable = true;
};

// A HID interface path in the form Windows gives, e.g.
// \\?\hid#vid_2541&pid_2547&mi_00#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}
// mi < 0 leaves the interface part out, as for a device with one interface.
std::string hidPath(uint16_t vid, uint16_t pid, int mi, const std::string& instance);

// The simulated machine has no COM ports.
class SimPlatform final : public NoSerialPorts {
public:
    SimPlatform();

    size_t addInterface(const SimInterface& hidInterface);
    SimInterface& interfaceAt(size_t index) { return interfaces_.at(index); }
    size_t addUsbDevice(const SimUsbDevice& device);
    void unplug(size_t index) { interfaces_.at(index).present = false; }
    // The Nth call of `op` from now on fails (1 = the next one).
    void failNth(Op op, int n);
    void setLocationProperty(bool available) { locationProperty_ = available; }
    void setCurrentDirectory(const std::string& dir) { currentDir_ = dir; }
    void setTestConfigPath(const std::string& path) { testConfigPath_ = path; }

    uint64_t nowMs() const { return nowMs_; }
    int openHandles() const { return static_cast<int>(handles_.size() + sets_.size()); }
    // How many handles refer to the named event or mutex.
    int namedObjectRefs(const std::string& name) const;
    int calls(Op op) const { return calls_[static_cast<int>(op)]; }

    DevSet hidInterfaceSet() override;
    WalkResult hidInterfacePath(DevSet set, uint32_t index, char* path, uint32_t capacity) override;
    WalkResult describeHidInterface(DevSet set, uint32_t index, veltrix_hid_interface* info) override;
    void releaseDevSet(DevSet set) override;
    OsHandle openDevice(const char* path, OpenMode mode) override;
    bool hidAttributes(OsHandle device, HidAttributes* attributes) override;
    bool hidCaps(OsHandle device, HidCaps* caps) override;
    bool writeReport(OsHandle device, const uint8_t* report, uint32_t len, uint32_t* written) override;
    uint32_t readReport(OsHandle device, OsHandle event, uint8_t* report, uint32_t len, int32_t waitMs) override;
    OsHandle createEvent(const char* name) override;
    OsHandle createMutex(const char* name) override;
    void closeHandle(OsHandle handle) override;
    void sleepMs(uint32_t ms) override {
        const std::lock_guard<std::recursive_mutex> hold(lock_);
        nowMs_ += ms;
    }

    bool hasLocationProperty() override { return locationProperty_; }
    DevSet usbDeviceSet() override;
    WalkResult usbDeviceInstanceId(DevSet set, uint32_t index, char* id, uint32_t capacity) override;
    bool usbDeviceLocation(DevSet set, uint32_t index, char* text, uint32_t capacity) override;

    int64_t calendarSeconds() override {
        const std::lock_guard<std::recursive_mutex> hold(lock_);
        return static_cast<int64_t>(nowMs_ / 1000);
    }

    uint32_t profileString(const char* section, const char* key, const char* fallback, char* out, uint32_t size,
                           const char* path) override;
    int32_t profileInt(const char* section, const char* key, int32_t fallback, const char* path) override;
    bool currentDirectory(char* out, uint32_t size) override;
    char directorySeparator() const override { return '/'; }
    const char* testConfigPath() override { return testConfigPath_.c_str(); }

private:
    enum class Kind { Read, Write, Event, Mutex };
    struct Handle {
        Kind kind;
        size_t hidInterface;
        std::string name;
    };
    bool failing(Op op);
    // The interface behind an open device handle of `kind`, if still present.
    SimInterface* deviceOf(OsHandle handle, Kind kind);
    void countReport(SimInterface& hidInterface);
    OsHandle newHandle(Kind kind, size_t hidInterface, const char* name);
    DevSet newSet(const std::vector<size_t>& members);
    // The item at `index` of a set; false past its end.
    bool setMember(DevSet set, uint32_t index, size_t* member) const;

    // Threads share the simulated machine as they would a real one: each
    // operation runs whole (a report wait advances the clock, it never blocks).
    mutable std::recursive_mutex lock_;
    std::vector<SimInterface> interfaces_;
    std::vector<SimUsbDevice> usbDevices_;
    std::map<OsHandle, Handle> handles_;
    std::map<DevSet, std::vector<size_t>> sets_;
    OsHandle nextHandle_ = 0x100;
    int calls_[static_cast<int>(Op::Count)] = {};
    int failAt_[static_cast<int>(Op::Count)] = {};
    bool locationProperty_ = true;
    uint64_t nowMs_ = 0;
    std::string currentDir_;
    std::string testConfigPath_;
};

}  // namespace platform::sim
