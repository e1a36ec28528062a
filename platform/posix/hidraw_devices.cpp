#include "platform/posix/hidraw_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <libudev.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/posix/sysfs_dir.h"

namespace platform {

namespace {

constexpr const char* HID_CLASS_GUID = "{4d1e55b2-f16f-11cf-88cb-001111000030}";
constexpr size_t DESCRIPTOR_MAX = 4096;  // HID_MAX_DESCRIPTOR_SIZE
constexpr unsigned BUS_USB = 3;

struct UdevContext {
    udev* context = udev_new();
    ~UdevContext() { udev_unref(context); }
};

std::string attribute(udev_device* device, const char* name) {
    const char* value = device != nullptr ? udev_device_get_sysattr_value(device, name) : nullptr;
    return value != nullptr ? value : "";
}

long numberAttribute(udev_device* device, const char* name, int base) {
    const std::string text = attribute(device, name);
    if (text.empty()) return -1;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, base);
    return end == text.c_str() ? -1 : value;
}

// Windows calls a USB device with several interfaces composite and puts the
// interface number into its HID paths. The count comes from the active
// configuration (bNumInterfaces, " 2" as the kernel pads it), which is fixed
// from the start: the kernel registers a composite device's interfaces one
// at a time, so counting their directories while the device comes up would
// give a path that changes a moment later. The directories are counted only
// where the attribute is missing.
int interfaceCount(const SysfsDir& usbDevice, const std::string& usbName) {
    const long configured = usbDevice.number("bNumInterfaces", 10);
    if (configured >= 0) return static_cast<int>(configured);
    const int fd = openat(usbDevice.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        if (fd >= 0) close(fd);
        return 0;
    }
    const std::string prefix = usbName + ":";
    int count = 0;
    while (const dirent* entry = readdir(dir))
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) ++count;
    closedir(dir);
    return count;
}

long nodeNumber(const std::string& nodeName) { return std::strtol(nodeName.c_str() + 6, nullptr, 10); }

// Vendor and product from the hid device's HID_ID=0003:0000VVVV:0000PPPP;
// false for other buses.
bool usbHidId(const SysfsDir& hidDevice, uint16_t* vid, uint16_t* pid) {
    const std::string uevent = hidDevice.text("uevent");
    const size_t at = uevent.find("HID_ID=");
    unsigned bus = 0, v = 0, p = 0;
    if (at == std::string::npos || std::sscanf(uevent.c_str() + at + 7, "%x:%x:%x", &bus, &v, &p) != 3 ||
        bus != BUS_USB)
        return false;
    *vid = static_cast<uint16_t>(v);
    *pid = static_cast<uint16_t>(p);
    return true;
}

bool safeInstanceText(const std::string& text) {
    if (text.empty() || text.size() > 64) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// What tells the USB device apart from others of its make: its serial
// number, or where it sits (bus and devpath) when it has none.
template <typename Read, typename Number>
std::string usbIdentity(Read text, Number number) {
    const std::string serial = text("serial");
    if (safeInstanceText(serial)) return serial;
    return std::to_string(number("busnum", 10)) + "-" + text("devpath");
}

// FNV-1a: a short, stable token of the identity for the path.
uint32_t identityToken(const std::string& identity) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : identity) hash = (hash ^ c) * 16777619u;
    return hash;
}

constexpr const char* HIDRAW_CLASS = "/sys/class/hidraw";

// A node's interfaces, read from sysfs with a fixed number of calls: the
// node's directory, then its hid device (uevent, report descriptor), USB
// interface and USB device, each opened once relative to the one below it.
// Nodes of other buses (Bluetooth, I2C) give nothing: the receivers are USB
// devices. `complete` is false when a read failed for want of a resource:
// what came back then is not the node's truth.
std::vector<HidrawInterface> readNode(const std::string& nodeName, bool* complete) {
    std::vector<HidrawInterface> out;
    const SysfsDir hidraw(AT_FDCWD, (std::string(HIDRAW_CLASS) + "/" + nodeName).c_str());
    const SysfsDir hidDevice(hidraw.fd(), "../..");
    const SysfsDir usbInterface(hidDevice.fd(), "..");
    const SysfsDir usbDevice(usbInterface.fd(), "..");
    HidrawInterface base{};
    const auto allComplete = [&] {
        return hidraw.complete() && hidDevice.complete() && usbInterface.complete() && usbDevice.complete();
    };
    if (!usbDevice.open() || !usbInterface.has("bInterfaceNumber") ||
        !usbHidId(hidDevice, &base.vendorId, &base.productId)) {
        *complete = allComplete();
        return out;
    }
    base.node = "/dev/" + nodeName;
    base.nodeName = nodeName;
    const long version = usbDevice.number("bcdDevice", 16);
    base.version = version < 0 ? 0 : static_cast<uint16_t>(version);
    base.name = usbDevice.text("product");
    const long vid = usbDevice.number("idVendor", 16);
    const long pid = usbDevice.number("idProduct", 16);
    if (vid >= 0 && pid >= 0) {
        base.vendorId = static_cast<uint16_t>(vid);
        base.productId = static_cast<uint16_t>(pid);
    }
    // The USB device's name (3-1.2) is where its interfaces' names start.
    const long busnum = usbDevice.number("busnum", 10);
    const std::string devpath = usbDevice.text("devpath");
    const std::string usbName = std::to_string(busnum) + "-" + devpath;
    const int interfaceNo =
        interfaceCount(usbDevice, usbName) > 1 ? static_cast<int>(usbInterface.number("bInterfaceNumber", 16)) : -1;
    const uint32_t token =
        identityToken(usbIdentity([&](const char* name) { return usbDevice.text(name); },
                                  [&](const char* name, int b) { return usbDevice.number(name, b); }));

    uint8_t bytes[DESCRIPTOR_MAX];
    const size_t len = hidDevice.bytes("report_descriptor", bytes, sizeof bytes);
    *complete = allComplete();
    if (!*complete) return {};
    hid::ReportDescriptor descriptor;
    if (!hid::parseReportDescriptor(bytes, len, &descriptor)) {
        out.push_back(base);  // listed, but it cannot be opened
        return out;
    }
    for (int i = 0; i < descriptor.count; ++i) {
        HidrawInterface entry = base;
        entry.collection = descriptor.collections[i];
        entry.path =
            hidrawPath(entry.vendorId, entry.productId, interfaceNo, i, descriptor.count, entry.nodeName, token);
        out.push_back(entry);
    }
    return out;
}

template <typename Visit>
void forEachDevice(const char* subsystem, const char* devtype, Visit visit) {
    UdevContext udev;
    if (udev.context == nullptr) return;
    udev_enumerate* enumerate = udev_enumerate_new(udev.context);
    udev_enumerate_add_match_subsystem(enumerate, subsystem);
    if (devtype != nullptr) udev_enumerate_add_match_property(enumerate, "DEVTYPE", devtype);
    udev_enumerate_scan_devices(enumerate);
    for (udev_list_entry* item = udev_enumerate_get_list_entry(enumerate); item != nullptr;
         item = udev_list_entry_get_next(item)) {
        udev_device* device = udev_device_new_from_syspath(udev.context, udev_list_entry_get_name(item));
        if (device == nullptr) continue;
        visit(device);
        udev_device_unref(device);
    }
    udev_enumerate_unref(enumerate);
}

// What a node's sysfs entry leads to names the device instance behind it:
// the hid device's name carries the kernel's running count of hid devices,
// so a device plugged in anew, even at the same node and port, leads
// elsewhere. "" when the node is not there.
std::string nodeIdentity(const std::string& nodeName) {
    char target[PATH_MAX];
    const ssize_t n = readlink((std::string(HIDRAW_CLASS) + "/" + nodeName).c_str(), target, sizeof target);
    return n > 0 && static_cast<size_t>(n) < sizeof target ? std::string(target, static_cast<size_t>(n)) : "";
}

// A link's target from /sys/class/hidraw or /sys/dev/char alike: the part
// from "devices/" on.
std::string devicePart(const std::string& target) {
    const size_t at = target.find("devices/");
    return at == std::string::npos ? "" : target.substr(at);
}

// Each node's interfaces as last read, with the identity they were read for:
// a node is read from sysfs (and its descriptor parsed) once per device
// instance, and every later look costs one readlink. Nothing read here can
// change while the instance stays (identifiers, strings, descriptor, the
// configuration's interface count); what can (permissions) is never kept.
using CachedNode = HidrawNode;
using NodeCache = std::map<std::string, CachedNode>;

// Every look at the cache holds this: threads list and open at once.
std::mutex nodeCacheLock;

NodeCache& nodeCache() {
    static NodeCache cache;
    return cache;
}

const CachedNode& cachedNode(NodeCache& cache, const std::string& nodeName) {
    const std::string identity = nodeIdentity(nodeName);
    CachedNode& node = cache[nodeName];
    if (identity.empty()) {
        node = CachedNode{};
    } else if (node.identity != identity) {
        bool complete = false;
        node.interfaces = readNode(nodeName, &complete);
        // Read again at the next look should the node have changed hands
        // while it was read, or should a read have failed (no descriptor
        // left, say): kept, such a read would hide the device until it is
        // plugged in again.
        node.identity = complete && nodeIdentity(nodeName) == identity ? identity : "";
    }
    return node;
}

unsigned hexDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                       : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

}  // namespace

std::string hidrawPath(uint16_t vid, uint16_t pid, int interfaceNo, int collectionIndex, int collectionCount,
                       const std::string& nodeName, uint32_t device) {
    char path[160];
    int n = std::snprintf(path, sizeof path, "\\\\?\\hid#vid_%04x&pid_%04x", vid, pid);
    if (interfaceNo >= 0) n += std::snprintf(path + n, sizeof path - n, "&mi_%02x", interfaceNo & 0xFF);
    if (collectionCount > 1) n += std::snprintf(path + n, sizeof path - n, "&col%02d", collectionIndex + 1);
    std::snprintf(path + n, sizeof path - n, "#%s&%08x&%04d#%s", nodeName.c_str(), device, collectionIndex,
                  HID_CLASS_GUID);
    return path;
}

bool parseHidrawPath(const char* path, HidrawPathParts* parts) {
    // \\?\hid#vid_VVVV&pid_PPPP...: Windows paths are read without regard to case.
    static const char PREFIX[] = "\\\\?\\hid#vid_";
    if (path == nullptr || strncasecmp(path, PREFIX, sizeof PREFIX - 1) != 0 || std::strlen(path) < 25 ||
        strncasecmp(path + 16, "&pid_", 5) != 0)
        return false;
    unsigned vid = 0, pid = 0;
    for (int i = 0; i < 4; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(path[12 + i])) ||
            !std::isxdigit(static_cast<unsigned char>(path[21 + i])))
            return false;
        vid = vid * 16 + hexDigit(path[12 + i]);
        pid = pid * 16 + hexDigit(path[21 + i]);
    }
    const int used = 25;
    const char* instance = std::strchr(path + used, '#');
    if (instance == nullptr) return false;
    ++instance;
    const char* end = std::strchr(instance, '#');
    if (end == nullptr || strncasecmp(instance, "hidraw", 6) != 0) return false;
    const char* digits = instance + 6;
    const char* amp = digits;
    while (amp < end && std::isdigit(static_cast<unsigned char>(*amp))) ++amp;
    // hidrawN&DDDDDDDD&CCCC: the node, the USB device's token, the collection.
    if (amp == digits || amp - digits > 6 || end - amp != 14 || amp[0] != '&' || amp[9] != '&') return false;
    uint32_t device = 0;
    for (const char* c = amp + 1; c < amp + 9; ++c) {
        if (!std::isxdigit(static_cast<unsigned char>(*c))) return false;
        device = device * 16 + hexDigit(*c);
    }
    int collection = 0;
    for (const char* c = amp + 10; c < end; ++c) {
        if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
        collection = collection * 10 + (*c - '0');
    }
    parts->nodeName = "hidraw" + std::string(digits, amp);  // the kernel's name, whatever the path's case
    parts->device = device;
    parts->collectionIndex = collection;
    parts->vendorId = static_cast<uint16_t>(vid);
    parts->productId = static_cast<uint16_t>(pid);
    return true;
}

std::vector<HidrawInterface> listHidrawInterfaces() {
    std::vector<std::pair<long, std::string>> names;
    if (DIR* dir = opendir(HIDRAW_CLASS)) {
        while (const dirent* entry = readdir(dir))
            if (std::strncmp(entry->d_name, "hidraw", 6) == 0)
                names.emplace_back(nodeNumber(entry->d_name), entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    const std::lock_guard<std::mutex> hold(nodeCacheLock);
    NodeCache& cache = nodeCache();
    NodeCache seen;
    std::vector<HidrawInterface> out;
    for (const auto& [number, name] : names) {
        const CachedNode& node = seen[name] = cachedNode(cache, name);
        out.insert(out.end(), node.interfaces.begin(), node.interfaces.end());
    }
    cache.swap(seen);  // nodes gone since are forgotten
    return out;
}

std::vector<UsbDeviceEntry> listUsbDevices() {
    std::vector<UsbDeviceEntry> out;
    forEachDevice("usb", "usb_device", [&](udev_device* device) {
        const long vid = numberAttribute(device, "idVendor", 16);
        const long pid = numberAttribute(device, "idProduct", 16);
        const long bus = numberAttribute(device, "busnum", 10);
        const std::string devpath = attribute(device, "devpath");
        if (vid < 0 || pid < 0 || bus < 0 || devpath.empty() || devpath == "0") return;  // root hubs have no port
        char text[200];
        const std::string identity =
            usbIdentity([&](const char* name) { return attribute(device, name); },
                        [&](const char* name, int b) { return numberAttribute(device, name, b); });
        std::snprintf(text, sizeof text, "USB\\VID_%04lX&PID_%04lX\\%s", vid, pid, identity.c_str());
        UsbDeviceEntry entry{text, ""};
        const size_t dot = devpath.rfind('.');
        const long port = std::strtol(devpath.c_str() + (dot == std::string::npos ? 0 : dot + 1), nullptr, 10);
        udev_device* parent = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
        const long hubAddress = parent != nullptr ? numberAttribute(parent, "devnum", 10) : 1;
        std::snprintf(text, sizeof text, "Port_#%04lX.Hub_#%04lX", port & 0xFFFF,
                      ((bus << 8) | (hubAddress & 0xFF)) & 0xFFFF);
        entry.location = text;
        out.push_back(entry);
    });
    return out;
}

bool openedNodeIs(int fd, const std::string& nodeName, const std::string& identity) {
    struct stat st {};
    if (identity.empty() || fstat(fd, &st) != 0) return false;
    // The device the descriptor is open on, by its device number; a node
    // that has none (not a character device) is known by its name.
    if (!S_ISCHR(st.st_mode)) return devicePart(nodeIdentity(nodeName)) == devicePart(identity);
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/char/%u:%u", major(st.st_rdev), minor(st.st_rdev));
    char target[PATH_MAX];
    const ssize_t n = readlink(link, target, sizeof target);
    const std::string opened =
        n > 0 && static_cast<size_t>(n) < sizeof target ? std::string(target, static_cast<size_t>(n)) : "";
    return devicePart(opened) == devicePart(identity);
}

std::string hidrawInterfaceModalias(const std::string& nodeName) {
    const SysfsDir hidraw(AT_FDCWD, (std::string(HIDRAW_CLASS) + "/" + nodeName).c_str());
    const SysfsDir usbInterface(hidraw.fd(), "../../..");
    return usbInterface.text("modalias");
}

int hidrawNodeAccessError(const std::string& node) {
    // Asked of the file's permissions, not by opening it: an open would
    // start the device's polling.
    return faccessat(AT_FDCWD, node.c_str(), R_OK | W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

HidrawNode readHidrawNode(const std::string& nodeName) {
    const std::lock_guard<std::mutex> hold(nodeCacheLock);
    return cachedNode(nodeCache(), nodeName);
}

HidrawNode lastReadHidrawNode(const std::string& nodeName) {
    const std::lock_guard<std::mutex> hold(nodeCacheLock);
    const NodeCache& cache = nodeCache();
    const auto found = cache.find(nodeName);
    return found == cache.end() ? HidrawNode{} : found->second;
}

std::vector<HidrawInterface> describeHidrawNode(const std::string& nodeName) {
    const std::lock_guard<std::mutex> hold(nodeCacheLock);
    return cachedNode(nodeCache(), nodeName).interfaces;
}

}  // namespace platform
