#include "platform/posix/hidraw_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <libudev.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// The report descriptor is binary, so it is read as a file rather than as a
// text attribute.
size_t readDescriptor(udev_device* hidDevice, uint8_t* out) {
    const std::string file = std::string(udev_device_get_syspath(hidDevice)) + "/report_descriptor";
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t got = 0;
    for (ssize_t n; got < DESCRIPTOR_MAX && (n = read(fd, out + got, DESCRIPTOR_MAX - got)) > 0;)
        got += static_cast<size_t>(n);
    close(fd);
    return got;
}

// Windows calls a USB device with several interfaces composite and puts the
// interface number into its HID paths. The count comes from the active
// configuration (bNumInterfaces, " 2" as the kernel pads it), which is fixed
// from the start: the kernel registers a composite device's interfaces one
// at a time, so counting their directories while the device comes up would
// give a path that changes a moment later. The directories are counted only
// where the attribute is missing.
int interfaceCount(udev_device* usbDevice) {
    const long configured = numberAttribute(usbDevice, "bNumInterfaces", 10);
    if (configured >= 0) return static_cast<int>(configured);
    const std::string prefix = std::string(udev_device_get_sysname(usbDevice)) + ":";
    DIR* dir = opendir(udev_device_get_syspath(usbDevice));
    if (dir == nullptr) return 0;
    int count = 0;
    while (const dirent* entry = readdir(dir))
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) ++count;
    closedir(dir);
    return count;
}

long nodeNumber(const std::string& nodeName) { return std::strtol(nodeName.c_str() + 6, nullptr, 10); }

// Vendor and product from a HID_ID of the form 0003:0000VVVV:0000PPPP; false
// for other buses.
bool usbHidId(udev_device* hidDevice, uint16_t* vid, uint16_t* pid) {
    const char* id = udev_device_get_property_value(hidDevice, "HID_ID");
    unsigned bus = 0, v = 0, p = 0;
    if (id == nullptr || std::sscanf(id, "%x:%x:%x", &bus, &v, &p) != 3 || bus != BUS_USB) return false;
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
std::string usbIdentity(udev_device* usbDevice) {
    const std::string serial = attribute(usbDevice, "serial");
    if (safeInstanceText(serial)) return serial;
    return std::to_string(numberAttribute(usbDevice, "busnum", 10)) + "-" + attribute(usbDevice, "devpath");
}

// FNV-1a: a short, stable token of the identity for the path.
uint32_t identityToken(const std::string& identity) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : identity) hash = (hash ^ c) * 16777619u;
    return hash;
}

uint32_t deviceToken(udev_device* hidraw) {
    udev_device* usbDevice = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device");
    return usbDevice != nullptr ? identityToken(usbIdentity(usbDevice)) : 0;
}

void addNode(udev_device* hidraw, std::vector<HidrawInterface>& out) {
    udev_device* hidDevice = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
    udev_device* usbInterface = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_interface");
    udev_device* usbDevice = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device");
    const char* devnode = udev_device_get_devnode(hidraw);
    HidrawInterface base{};
    if (hidDevice == nullptr || usbInterface == nullptr || usbDevice == nullptr || devnode == nullptr ||
        !usbHidId(hidDevice, &base.vendorId, &base.productId))
        return;
    base.node = devnode;
    base.nodeName = udev_device_get_sysname(hidraw);
    const long version = numberAttribute(usbDevice, "bcdDevice", 16);
    base.version = version < 0 ? 0 : static_cast<uint16_t>(version);
    base.name = attribute(usbDevice, "product");
    const long vid = numberAttribute(usbDevice, "idVendor", 16);
    const long pid = numberAttribute(usbDevice, "idProduct", 16);
    if (vid >= 0 && pid >= 0) {
        base.vendorId = static_cast<uint16_t>(vid);
        base.productId = static_cast<uint16_t>(pid);
    }
    const int interfaceNo =
        interfaceCount(usbDevice) > 1 ? static_cast<int>(numberAttribute(usbInterface, "bInterfaceNumber", 16)) : -1;

    uint8_t bytes[DESCRIPTOR_MAX];
    const size_t len = readDescriptor(hidDevice, bytes);
    hid::ReportDescriptor descriptor;
    if (!hid::parseReportDescriptor(bytes, len, &descriptor)) {
        out.push_back(base);  // listed, but it cannot be opened
        return;
    }
    for (int i = 0; i < descriptor.count; ++i) {
        HidrawInterface entry = base;
        entry.collection = descriptor.collections[i];
        entry.path = hidrawPath(entry.vendorId, entry.productId, interfaceNo, i, descriptor.count, entry.nodeName,
                                deviceToken(hidraw));
        out.push_back(entry);
    }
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
    std::vector<HidrawInterface> out;
    std::vector<std::pair<long, std::vector<HidrawInterface>>> byNode;
    forEachDevice("hidraw", nullptr, [&](udev_device* hidraw) {
        std::vector<HidrawInterface> entries;
        addNode(hidraw, entries);
        if (!entries.empty()) byNode.emplace_back(nodeNumber(entries.front().nodeName), std::move(entries));
    });
    std::stable_sort(byNode.begin(), byNode.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& node : byNode) out.insert(out.end(), node.second.begin(), node.second.end());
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
        std::snprintf(text, sizeof text, "USB\\VID_%04lX&PID_%04lX\\%s", vid, pid, usbIdentity(device).c_str());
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

bool openedNodeToken(int fd, const std::string& nodeName, uint32_t* token) {
    UdevContext udev;
    struct stat st {};
    if (udev.context == nullptr || fstat(fd, &st) != 0) return false;
    // The device the descriptor is open on, by its device number; a node
    // that has none (not a character device) is known by its name.
    udev_device* hidraw = S_ISCHR(st.st_mode)
                              ? udev_device_new_from_devnum(udev.context, 'c', st.st_rdev)
                              : udev_device_new_from_subsystem_sysname(udev.context, "hidraw", nodeName.c_str());
    if (hidraw == nullptr) return false;
    const char* sysname = udev_device_get_sysname(hidraw);
    const bool named = sysname != nullptr && nodeName == sysname;
    *token = deviceToken(hidraw);
    udev_device_unref(hidraw);
    return named && *token != 0;
}

std::string hidrawInterfaceModalias(const std::string& nodeName) {
    UdevContext udev;
    if (udev.context == nullptr) return "";
    udev_device* hidraw = udev_device_new_from_subsystem_sysname(udev.context, "hidraw", nodeName.c_str());
    if (hidraw == nullptr) return "";
    const std::string modalias =
        attribute(udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_interface"), "modalias");
    udev_device_unref(hidraw);
    return modalias;
}

int hidrawNodeAccessError(const std::string& node) {
    // Asked of the file's permissions, not by opening it: an open would
    // start the device's polling.
    return faccessat(AT_FDCWD, node.c_str(), R_OK | W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::vector<HidrawInterface> describeHidrawNode(const std::string& nodeName) {
    std::vector<HidrawInterface> out;
    UdevContext udev;
    if (udev.context == nullptr) return out;
    udev_device* hidraw = udev_device_new_from_subsystem_sysname(udev.context, "hidraw", nodeName.c_str());
    if (hidraw == nullptr) return out;
    addNode(hidraw, out);
    udev_device_unref(hidraw);
    return out;
}

}  // namespace platform
