#include "app/cli/cli_device_api.h"

#include <cstdio>
#include <cstring>

#include "platform/posix/hidraw_devices.h"
#include "sdk/device_api.h"
#include "sdk/session_table.h"
#include "veltrix/dev_name_entry.h"
#include "veltrix/port_api.h"

namespace {

// A node names the interfaces of its report descriptor: the receiver's is
// the vendor-defined collection, else the node's first.
std::string pathOfNode(const std::string& node) {
    const std::string name = node.substr(node.rfind('/') + 1);
    std::string first;
    for (const platform::HidrawInterface& hid : platform::describeHidrawNode(name)) {
        if (hid.path.empty()) continue;
        if (hid.collection.usagePage >= 0xFF00) return hid.path;
        if (first.empty()) first = hid.path;
    }
    return first.empty() ? node : first;
}

}  // namespace

int listedReceivers() {
    devNameEntry list[DEV_NAME_LIST_MAX];
    std::memset(list, 0, sizeof list);
    uint16_t pid = 0;
    return PORT_GetusbPortDevNameA(0, reinterpret_cast<char*>(list), 1, &pid);
}

uint32_t CliDeviceApi::openDevice(uint32_t* hDev, uint8_t selector, uint16_t* pid) {
    if (path_.empty()) {
        const int receivers = listedReceivers();
        const uint32_t status = realDeviceApi().openDevice(hDev, selector, pid);
        char name[128];
        if (status == 0 && receivers >= 2 && getDevNameFromHdl(*hDev, name) != 0)
            std::fprintf(stderr, "veltrix: %d 个接收器, 清除 %s / %d receivers attached, clearing %s\n", receivers,
                         name, receivers, name);
        return status;
    }
    const std::string path = path_.rfind("/dev/", 0) == 0 ? pathOfNode(path_) : path_;
    return DNM_OpenDevicePathA(hDev, path.c_str(), pid);
}
