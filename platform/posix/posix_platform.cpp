// Linux: HID interfaces through hidraw (listed from sysfs), COM
// ports through termios, profile files through our own reader.
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/hidraw_devices.h"
#include "platform/posix/hidraw_ports.h"
#include "platform/posix/posix_serial.h"
#include "platform/posix/profile_file.h"

namespace platform {

namespace {

class PosixPlatform final : public Platform {
public:
    // The interfaces present now; the walk reads this snapshot.
    DevSet hidInterfaceSet() override {
        std::vector<HidrawInterface> interfaces = listHidrawInterfaces();
        const std::lock_guard<std::mutex> hold(setsLock_);
        hidSets_[++lastSet_] = std::move(interfaces);
        return lastSet_;
    }
    WalkResult hidInterfacePath(DevSet set, uint32_t index, char* path, uint32_t capacity) override {
        const std::lock_guard<std::mutex> hold(setsLock_);
        const auto found = hidSets_.find(set);
        if (found == hidSets_.end() || index >= found->second.size()) return WalkResult::NoMore;
        const std::string& text = found->second[index].path;
        // A node whose report descriptor we cannot read is there, but cannot be used.
        if (text.empty() || text.size() >= capacity) return WalkResult::Failed;
        text.copy(path, text.size());
        path[text.size()] = '\0';
        return WalkResult::Ok;
    }
    WalkResult describeHidInterface(DevSet set, uint32_t index, veltrix_hid_interface* info) override {
        HidrawInterface hid;
        {
            const std::lock_guard<std::mutex> hold(setsLock_);
            const auto found = hidSets_.find(set);
            if (found == hidSets_.end() || index >= found->second.size()) return WalkResult::NoMore;
            hid = found->second[index];
        }
        *info = veltrix_hid_interface{};
        hid.node.copy(info->node, sizeof info->node - 1);
        // A node whose report descriptor we cannot read is named by its node alone.
        if (hid.path.empty() || hid.path.size() >= sizeof info->path) return WalkResult::Ok;
        hid.path.copy(info->path, hid.path.size());
        hid.name.copy(info->name, sizeof info->name - 1);
        info->vid = hid.vendorId;
        info->pid = hid.productId;
        info->version = hid.version;
        info->usage_page = hid.collection.usagePage;
        info->usage = hid.collection.usage;
        info->input_report_length = hid.collection.inputLen;
        info->output_report_length = hid.collection.outputLen;
        info->feature_report_length = hid.collection.featureLen;
        info->described = 1;
        info->openable = !hid.collection.keptBySystem() && hidrawNodeAccessError(hid.node) == 0;
        return WalkResult::Ok;
    }
    void releaseDevSet(DevSet set) override {
        const std::lock_guard<std::mutex> hold(setsLock_);
        hidSets_.erase(set);
        usbSets_.erase(set);
    }
    OsHandle openDevice(const char* path, OpenMode mode) override { return hid_.open(path, mode); }
    bool hidAttributes(OsHandle device, HidAttributes* attributes) override {
        return hid_.attributes(device, attributes);
    }
    bool hidCaps(OsHandle device, HidCaps* caps) override { return hid_.caps(device, caps); }
    bool writeReport(OsHandle device, const uint8_t* report, uint32_t len, uint32_t* written) override {
        return hid_.write(device, report, len, written);
    }
    // Nothing signals the event here: poll() on the node does its job.
    uint32_t readReport(OsHandle device, OsHandle, uint8_t* report, uint32_t len, int32_t waitMs) override {
        return hid_.read(device, report, len, waitMs);
    }
    // Nothing waits on these here; a distinct non-zero value keeps the
    // callers' "created" checks meaningful.
    OsHandle createEvent(const char*) override { return ++lastToken; }
    OsHandle createMutex(const char*) override { return ++lastToken; }
    void closeHandle(OsHandle handle) override {
        if (!hid_.close(handle)) serial.close(handle);
    }
    void sleepMs(uint32_t ms) override {
        timespec delay{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
        while (nanosleep(&delay, &delay) != 0) {
        }
    }

    // Locations come from the USB topology in sysfs (see hidraw_devices.h).
    bool hasLocationProperty() override { return true; }
    DevSet usbDeviceSet() override {
        std::vector<UsbDeviceEntry> devices = listUsbDevices();
        const std::lock_guard<std::mutex> hold(setsLock_);
        usbSets_[++lastSet_] = std::move(devices);
        return lastSet_;
    }
    WalkResult usbDeviceInstanceId(DevSet set, uint32_t index, char* id, uint32_t capacity) override {
        const std::lock_guard<std::mutex> hold(setsLock_);
        const UsbDeviceEntry* device = usbDevice(set, index);
        if (device == nullptr) return WalkResult::NoMore;
        return copyText(device->instanceId, id, capacity) ? WalkResult::Ok : WalkResult::Failed;
    }
    bool usbDeviceLocation(DevSet set, uint32_t index, char* text, uint32_t capacity) override {
        const std::lock_guard<std::mutex> hold(setsLock_);
        const UsbDeviceEntry* device = usbDevice(set, index);
        return device != nullptr && copyText(device->location, text, capacity);
    }

    OsHandle openComPort(const char* name) override { return serial.open(name); }
    bool configureComPort(OsHandle port, int32_t baud) override { return serial.configure(port, baud); }
    void setComTimeouts(OsHandle port, int32_t readTimeoutMs) override { serial.setTimeouts(port, readTimeoutMs); }
    void purgeComPort(OsHandle port) override { serial.purge(port); }
    bool comWrite(OsHandle port, const uint8_t* data, uint32_t len, uint32_t* written) override {
        return serial.write(port, data, len, written);
    }
    bool comRead(OsHandle port, uint8_t* buffer, uint32_t len, uint32_t* got) override {
        return serial.read(port, buffer, len, got);
    }
    OsHandle serialMapOpen(uint32_t* valueCount, uint32_t* longestName) override {
        return serial.mapOpen(valueCount, longestName);
    }
    bool serialMapValue(OsHandle map, uint32_t index, char* name, uint32_t nameCapacity, uint8_t* data,
                        uint32_t dataCapacity, uint32_t* dataSize) override {
        return serial.mapValue(map, index, name, nameCapacity, data, dataCapacity, dataSize);
    }
    void serialMapClose(OsHandle map) override { serial.mapClose(map); }
    int64_t calendarSeconds() override { return static_cast<int64_t>(time(nullptr)); }

    uint32_t profileString(const char* section, const char* key, const char* fallback, char* out, uint32_t size,
                           const char* path) override {
        return profileFileString(section, key, fallback, out, size, path);
    }
    int32_t profileInt(const char* section, const char* key, int32_t fallback, const char* path) override {
        return profileFileInt(section, key, fallback, path);
    }
    bool currentDirectory(char* out, uint32_t size) override { return getcwd(out, size) != nullptr; }
    char directorySeparator() const override { return '/'; }
    const char* testConfigPath() override {
        const char* configured = std::getenv("VELTRIX_TEST_CONFIG");
        return configured != nullptr ? configured : "/etc/veltrix/dunmarcommtest.ini";
    }

private:
    const UsbDeviceEntry* usbDevice(DevSet set, uint32_t index) const {
        const auto found = usbSets_.find(set);
        return found == usbSets_.end() || index >= found->second.size() ? nullptr : &found->second[index];
    }
    static bool copyText(const std::string& text, char* out, uint32_t capacity) {
        if (text.size() >= capacity) return false;
        text.copy(out, text.size());
        out[text.size()] = '\0';
        return true;
    }

    // Guards the walks' snapshots (each thread walks its own).
    std::mutex setsLock_;
    std::map<DevSet, std::vector<HidrawInterface>> hidSets_;
    std::map<DevSet, std::vector<UsbDeviceEntry>> usbSets_;
    DevSet lastSet_ = 0;
    HidrawPorts hid_;
    // Far above any file descriptor, so a token is never mistaken for a port.
    std::atomic<OsHandle> lastToken{OsHandle{1} << 30};
    PosixSerial serial;
};

}  // namespace

Platform& nativePlatform() {
    static PosixPlatform posix;
    return posix;
}

}  // namespace platform
