/*
 * Opens receivers for the command line, by name or by the procedure's own choice.
 * resolveNamedDevice turns a name into a device path or a problem, and both the readiness check
 * and openNamed build on it. openDevice wraps openNamed and records the session's path once an
 * open succeeds.
 */
#include "app/cli/cli_device_api.h"

#include <vector>

#include "app/cli/cli_system.h"
#include "app/cli/hid_diagnostics.h"
#include "app/cli/user_text.h"
#include "veltrix/device_api.h"
#include "veltrix/errors.h"
#include "veltrix/ret_codes.h"

namespace {

bool isDevicePath(const std::string& name) {
    return name.size() >= 4 && name[0] == '\\' && name[1] == '\\' && name[2] == '?' && name[3] == '\\';
}

// The path of a session; "" when it has none.
std::string sessionPath(uint32_t hDev) {
    char path[DEV_NAME_CHARS];
    return DNM_GetDevicePathA(hDev, path, sizeof path) == 0 ? path : "";
}

}  // namespace

NamedDevice resolveNamedDevice(const std::string& name) {
    // Taken as it stands, without a look at whether the device is attached; the open finds that
    // out.
    if (isDevicePath(name)) return {name, ""};
    NamedDevice named;
    named.path = cli_system::devicePathOfName(name, &named.problem);
    return named;
}

bool receiverReady(const std::string& name) {
    std::vector<std::string> paths;
    if (name.empty()) {
        for (const ListedReceiver& receiver : listedReceivers()) paths.push_back(receiver.path);
    } else {
        const NamedDevice named = resolveNamedDevice(name);
        if (!named.problem.empty()) return false;
        paths.push_back(named.path);
    }
    // Paths alone do not show access, so each is looked up in a fresh listing; one openable match
    // is enough.
    const std::vector<veltrix_hid_interface> interfaces = listHidInterfaces();
    for (const std::string& path : paths) {
        const veltrix_hid_interface* hid = findHidInterface(interfaces, path);
        if (hid != nullptr && hid->openable != 0) return true;
    }
    return false;
}

uint32_t CliDeviceApi::openDevice(uint32_t* hDev, uint8_t selector, uint16_t* pid) {
    const uint32_t status = openNamed(hDev, selector, pid);
    if (status == 0) opened_ = sessionPath(*hDev);
    return status;
}

uint32_t CliDeviceApi::openNamed(uint32_t* hDev, uint8_t selector, uint16_t* pid) {
    if (name_.empty()) {
        // Counted before the open, so the note reflects what was there to choose from.
        const size_t receivers = listedReceivers().size();
        const uint32_t status = realDeviceApi().openDevice(hDev, selector, pid);
        if (status == 0 && receivers >= 2) {
            const std::string count = std::to_string(receivers);
            const std::string path = sessionPath(*hDev);
            tellUser(count + " 个接收器, 清除 " + path, count + " receivers attached, clearing " + path);
        }
        return status;
    }
    // The device named, or none: a name that does not resolve never falls
    // back to another receiver.
    const NamedDevice named = resolveNamedDevice(name_);
    const std::string who = given_ ? "--device " + name_ : name_;
    if (!named.problem.empty()) {
        tellUser("", who + ": " + named.problem);
        // No open is attempted, so hDev and pid stay as the caller passed them.
        return RET_SDK_BAD_HANDLE;
    }
    const uint32_t status = DNM_OpenDevicePathA(hDev, named.path.c_str(), pid);
    // The reason names the path itself: the listed path is not said twice.
    if (status != 0) tellUser("", given_ ? who + ": " + veltrix_last_error() : veltrix_last_error());
    return status;
}
