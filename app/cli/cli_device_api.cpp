#include "app/cli/cli_device_api.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/cli/user_text.h"
#include "platform/posix/hidraw_devices.h"
#include "sdk/device_api.h"
#include "sdk/session_table.h"
#include "veltrix/errors.h"
#include "veltrix/ret_codes.h"

namespace {

bool isDevicePath(const std::string& name) { return strncasecmp(name.c_str(), "\\\\?\\", 4) == 0; }

bool isHidrawName(const std::string& name) {
    return name.size() > 6 && name.compare(0, 6, "hidraw") == 0 &&
           name.find_first_not_of("0123456789", 6) == std::string::npos;
}

}  // namespace

NamedDevice resolveNamedDevice(const std::string& name) {
    if (isDevicePath(name)) return {name, ""};
    char* real = realpath(name.c_str(), nullptr);
    if (real == nullptr) return {"", std::strerror(errno)};
    const std::string file = real;
    std::free(real);
    const std::string nodeName = file.substr(file.rfind('/') + 1);
    if (!isHidrawName(nodeName)) return {"", "not a hidraw node (" + file + ")"};
    std::string first;
    for (const platform::HidrawInterface& hid : platform::describeHidrawNode(nodeName)) {
        if (hid.path.empty() || hid.node != file) continue;
        // The receiver's is the vendor-defined collection.
        if (hid.collection.usagePage >= 0xFF00) return {hid.path, ""};
        if (first.empty()) first = hid.path;
    }
    if (first.empty()) return {"", file + " is no HID interface of a USB device"};
    return {first, ""};
}

bool namedDeviceReady(const std::string& name) {
    const NamedDevice named = resolveNamedDevice(name);
    platform::HidrawPathParts parts;
    if (!named.problem.empty() || !platform::parseHidrawPath(named.path.c_str(), &parts)) return false;
    for (const platform::HidrawInterface& hid : platform::describeHidrawNode(parts.nodeName))
        if (strcasecmp(hid.path.c_str(), named.path.c_str()) == 0)
            return platform::hidrawNodeAccessError(hid.node) == 0;
    return false;
}

uint32_t CliDeviceApi::openDevice(uint32_t* hDev, uint8_t selector, uint16_t* pid) {
    const uint32_t status = openNamed(hDev, selector, pid);
    char name[128];
    if (status == 0 && getDevNameFromHdl(*hDev, name) != 0) opened_ = name;
    return status;
}

uint32_t CliDeviceApi::openNamed(uint32_t* hDev, uint8_t selector, uint16_t* pid) {
    if (name_.empty()) {
        const size_t receivers = listedReceivers().size();
        const uint32_t status = realDeviceApi().openDevice(hDev, selector, pid);
        char name[128];
        if (status == 0 && receivers >= 2 && getDevNameFromHdl(*hDev, name) != 0) {
            const std::string count = std::to_string(receivers);
            tellUser(count + " 个接收器, 清除 " + name, count + " receivers attached, clearing " + name);
        }
        return status;
    }
    // The device named, or none: a name that does not resolve never falls
    // back to another receiver.
    const NamedDevice named = resolveNamedDevice(name_);
    const std::string who = given_ ? "--device " + name_ : name_;
    if (!named.problem.empty()) {
        tellUser("", who + ": " + named.problem);
        return RET_SDK_BAD_HANDLE;
    }
    const uint32_t status = DNM_OpenDevicePathA(hDev, named.path.c_str(), pid);
    // The reason names the path itself: the listed path is not said twice.
    if (status != 0) tellUser("", given_ ? who + ": " + veltrix_last_error() : veltrix_last_error());
    return status;
}
