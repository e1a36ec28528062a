/*
 * Plays the part of the operating system's HID and USB calls from tables in memory. Interfaces and
 * USB devices are added first; a set then holds indexes into those tables, and a device handle
 * holds the index of the interface it opened. Sets and handles draw their numbers from one
 * counter, so no number names both. Most calls take the recursive lock_, and many pass through
 * failing(), which counts them by kind and makes a chosen one fail. Reports go to and from the
 * device object attached to an interface, and a read that gets nothing moves a virtual clock
 * instead of waiting.
 */
#include "platform/sim/sim_platform.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <strings.h>

#include "platform/posix/profile_file.h"

namespace platform::sim {

namespace {

// Copies all or nothing: text of 4 characters needs a capacity of 5, and out is left alone when it
// does not fit.
bool copyText(const std::string& text, char* out, uint32_t capacity) {
    if (text.size() + 1 > capacity) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

// A negative mi leaves that part out. With vid 0x1234, pid 0xab and mi 1 the middle reads
// vid_1234&pid_00ab&mi_01.
std::string hidPath(uint16_t vid, uint16_t pid, int mi, const std::string& instance) {
    char ids[64];
    if (mi >= 0) {
        std::snprintf(ids, sizeof ids, "vid_%04x&pid_%04x&mi_%02d", vid, pid, mi);
    } else {
        std::snprintf(ids, sizeof ids, "vid_%04x&pid_%04x", vid, pid);
    }
    return std::string("\\\\?\\hid#") + ids + "#" + instance + "#{4d1e55b2-f16f-11cf-88cb-001111000030}";
}

SimPlatform::SimPlatform() : currentDir_(std::filesystem::current_path().string()), testConfigPath_("") {}

// The index returned is what sets and handles store, so entries must keep their positions.
size_t SimPlatform::addInterface(const SimInterface& hidInterface) {
    interfaces_.push_back(hidInterface);
    return interfaces_.size() - 1;
}

size_t SimPlatform::addUsbDevice(const SimUsbDevice& device) {
    usbDevices_.push_back(device);
    return usbDevices_.size() - 1;
}

// Counts from now on: after 3 calls of a kind, n = 2 fails the fifth. A second request for the
// same kind replaces the first, and n = 0 hits nothing because failing() adds one before it
// compares.
void SimPlatform::failNth(Op op, int n) { failAt_[static_cast<int>(op)] = calls_[static_cast<int>(op)] + n; }

bool SimPlatform::failing(Op op) {
    const int i = static_cast<int>(op);
    return ++calls_[i] == failAt_[i];
}

// Counts open handles, not distinct objects: creating the same name twice gives 2, and closing one
// of them gives 1. Events and mutexes of one name are counted together.
int SimPlatform::namedObjectRefs(const std::string& name) const {
    int refs = 0;
    for (const auto& [handle, info] : handles_) refs += info.name == name ? 1 : 0;
    return refs;
}

OsHandle SimPlatform::newHandle(Kind kind, size_t hidInterface, const char* name) {
    const OsHandle handle = nextHandle_++;
    handles_[handle] = Handle{kind, hidInterface, name != nullptr ? name : ""};
    return handle;
}

SimInterface* SimPlatform::deviceOf(OsHandle handle, Kind kind) {
    const auto it = handles_.find(handle);
    // The kind is checked before the index is used. Events and mutexes carry index 0 as a filler,
    // which would otherwise reach the first interface, or none at all.
    if (it == handles_.end() || it->second.kind != kind) return nullptr;
    SimInterface& hidInterface = interfaces_[it->second.hidInterface];
    // Unplugging leaves the handle in the table; it just stops leading to a device until
    // closeHandle removes it.
    return hidInterface.present ? &hidInterface : nullptr;
}

void SimPlatform::countReport(SimInterface& hidInterface) {
    // A count of 0 sets no limit. With 2, the second report still goes through and then unplugs
    // the interface, so the call after it is the first to fail.
    if (hidInterface.reportsBeforeUnplug > 0 && --hidInterface.reportsBeforeUnplug == 0) hidInterface.present = false;
}

// The set is a snapshot: an interface unplugged later keeps its place in it, and one added later
// does not appear.
DevSet SimPlatform::hidInterfaceSet() {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    if (failing(Op::InterfaceSet)) return 0;
    std::vector<size_t> present;
    for (size_t i = 0; i < interfaces_.size(); ++i)
        if (interfaces_[i].present) present.push_back(i);
    return newSet(present);
}

DevSet SimPlatform::newSet(const std::vector<size_t>& members) {
    const DevSet set = nextHandle_++;
    sets_[set] = members;
    return set;
}

bool SimPlatform::setMember(DevSet set, uint32_t index, size_t* member) const {
    const auto it = sets_.find(set);
    // An unknown or released set looks like one that has ended, so a walk over it stops at once.
    if (it == sets_.end() || index >= it->second.size()) return false;
    *member = it->second[index];
    return true;
}

WalkResult SimPlatform::hidInterfacePath(DevSet set, uint32_t index, char* path, uint32_t capacity) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    size_t member = 0;
    // The end of the set is tested before failing(), so the call that finds no more members is not
    // counted. A failure set for the second call therefore hits the second path asked for.
    if (!setMember(set, index, &member)) return WalkResult::NoMore;
    if (failing(Op::InterfacePath)) return WalkResult::Failed;
    const SimInterface& hidInterface = interfaces_[member];
    if (hidInterface.failDetail) return WalkResult::Failed;
    return copyText(hidInterface.path, path, capacity) ? WalkResult::Ok : WalkResult::Failed;
}

WalkResult SimPlatform::describeHidInterface(DevSet set, uint32_t index, veltrix_hid_interface* info) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    size_t member = 0;
    if (!setMember(set, index, &member)) return WalkResult::NoMore;
    const SimInterface& hid = interfaces_[member];
    if (hid.failDetail) return WalkResult::Failed;
    *info = veltrix_hid_interface{};
    // A path that does not fit fails the entry, as the device could not be opened by a cut one. A
    // name that does not fit is only left out.
    if (!copyText(hid.path, info->path, sizeof info->path)) return WalkResult::Failed;
    copyText(hid.name, info->name, sizeof info->name);
    // An interface unplugged since the set was made still gives its path and name, with described
    // left unset.
    if (!hid.present) return WalkResult::Ok;
    info->vid = hid.attributes.vendorId;
    info->pid = hid.attributes.productId;
    info->version = hid.attributes.versionNumber;
    // The simulated bus knows report lengths only: every interface is vendor-defined.
    info->usage_page = 0xFF00;
    info->usage = 1;
    info->input_report_length = hid.caps.inputReportByteLength;
    info->output_report_length = hid.caps.outputReportByteLength;
    info->described = 1;
    // Worked out from the standing failure flags without an open, so it neither uses up nor
    // foresees a failure set with failNth.
    info->openable = !hid.failOpenRead && !hid.failOpenWrite;
    return WalkResult::Ok;
}

void SimPlatform::releaseDevSet(DevSet set) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    sets_.erase(set);
}

OsHandle SimPlatform::openDevice(const char* path, OpenMode mode) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    const bool reading = mode != OpenMode::Write;  // a probe opens for reading too
    // Reads and writes are counted apart, and the call counts even when no interface has this
    // path.
    if (failing(reading ? Op::OpenRead : Op::OpenWrite)) return INVALID_OS_HANDLE;
    for (size_t i = 0; i < interfaces_.size(); ++i) {
        const SimInterface& hidInterface = interfaces_[i];
        // Windows opens a device path whatever the case of its letters.
        if (!hidInterface.present || strcasecmp(hidInterface.path.c_str(), path) != 0) continue;
        // The first present interface with the path decides; its refusal is final and no later
        // entry with the same path is tried.
        if (reading ? hidInterface.failOpenRead : hidInterface.failOpenWrite) return INVALID_OS_HANDLE;
        return newHandle(reading ? Kind::Read : Kind::Write, i, nullptr);
    }
    return INVALID_OS_HANDLE;
}

bool SimPlatform::hidAttributes(OsHandle device, HidAttributes* attributes) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    if (failing(Op::Attributes)) return false;
    // Only a handle opened for reading or probing will do; a write handle gets false here and in
    // hidCaps.
    const SimInterface* hidInterface = deviceOf(device, Kind::Read);
    if (hidInterface == nullptr || hidInterface->failAttributes) return false;
    *attributes = hidInterface->attributes;
    return true;
}

bool SimPlatform::hidCaps(OsHandle device, HidCaps* caps) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    if (failing(Op::Caps)) return false;
    const SimInterface* hidInterface = deviceOf(device, Kind::Read);
    if (hidInterface == nullptr || hidInterface->failCaps) return false;
    *caps = hidInterface->caps;
    return true;
}

bool SimPlatform::writeReport(OsHandle device, const uint8_t* report, uint32_t len, uint32_t* written) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    *written = 0;
    if (failing(Op::WriteReport)) return false;
    SimInterface* hidInterface = deviceOf(device, Kind::Write);
    if (hidInterface == nullptr) return false;
    // Without a device object the report is accepted and dropped. The lock stays held during the
    // call, and being recursive it lets the device call back into the platform on this thread.
    if (hidInterface->device != nullptr) hidInterface->device->outputReport(report, len);
    *written = len;
    // Counted after delivery, so the device still receives the report that unplugs it.
    countReport(*hidInterface);
    return true;
}

// Returns len for a report and 0 for none. A failure set with failNth acts like silence: the
// device is not asked and the wait passes on the clock. The event handle plays no part.
uint32_t SimPlatform::readReport(OsHandle device, OsHandle, uint8_t* report, uint32_t len, int32_t waitMs) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    SimInterface* hidInterface = deviceOf(device, Kind::Read);
    // Evaluated before the handle is judged, so a read on a bad handle also counts as a call.
    const bool failed = failing(Op::ReadReport);
    // A read that cannot start (not a read handle, or the device is gone)
    // fails at once, as ReadFile does on Windows: no time passes.
    if (hidInterface == nullptr) return 0;
    if (!failed && hidInterface->device != nullptr &&
        hidInterface->device->inputReport(report, len)) {
        countReport(*hidInterface);
        return len;
    }
    // Nothing came: the whole wait passes on the virtual clock.
    nowMs_ += static_cast<uint64_t>(waitMs < 0 ? 0 : waitMs);
    return 0;
}

OsHandle SimPlatform::createEvent(const char* name) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    if (failing(Op::CreateEvent)) return NO_OS_HANDLE;
    // The same name gives a new handle each time, and each must be closed by itself. Index 0 is a
    // filler here.
    return newHandle(Kind::Event, 0, name);
}

OsHandle SimPlatform::createMutex(const char* name) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    return newHandle(Kind::Mutex, 0, name);
}

void SimPlatform::closeHandle(OsHandle handle) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    handles_.erase(handle);
}

DevSet SimPlatform::usbDeviceSet() {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    if (failing(Op::UsbDeviceSet)) return 0;
    std::vector<size_t> all;
    // All devices go in, since no presence is tested here as it is for HID interfaces.
    for (size_t i = 0; i < usbDevices_.size(); ++i) all.push_back(i);
    return newSet(all);
}

WalkResult SimPlatform::usbDeviceInstanceId(DevSet set, uint32_t index, char* id, uint32_t capacity) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    size_t member = 0;
    if (!setMember(set, index, &member)) return WalkResult::NoMore;
    const SimUsbDevice& device = usbDevices_[member];
    // Failed, unlike NoMore, concerns this member alone, so a walk can go on to the next index.
    if (!device.hasDeviceId) return WalkResult::Failed;
    return copyText(device.instanceId, id, capacity) ? WalkResult::Ok : WalkResult::Failed;
}

// False covers the end of the set, an unreadable location and a buffer too small, so it cannot
// serve to end a walk.
bool SimPlatform::usbDeviceLocation(DevSet set, uint32_t index, char* text, uint32_t capacity) {
    const std::lock_guard<std::recursive_mutex> hold(lock_);
    size_t member = 0;
    if (!setMember(set, index, &member)) return false;
    const SimUsbDevice& device = usbDevices_[member];
    return device.locationReadable && copyText(device.location, text, capacity);
}

uint32_t SimPlatform::profileString(const char* section, const char* key, const char* fallback, char* out,
                                    uint32_t size, const char* path) {
    // Reads a real file, outside the lock and the failure counts.
    return profileFileString(section, key, fallback, out, size, path);
}

int32_t SimPlatform::profileInt(const char* section, const char* key, int32_t fallback, const char* path) {
    return profileFileInt(section, key, fallback, path);
}

// Gives the stored directory, first taken when the object was built, so a later change of the
// process's own directory does not show.
bool SimPlatform::currentDirectory(char* out, uint32_t size) { return copyText(currentDir_, out, size); }

}  // namespace platform::sim
