#include "app/cli/hid_diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/posix/hidraw_devices.h"
#include "port/port_config.h"

namespace {

// The identifiers the listing looks for: the configured table and the 0x254F try.
bool isReceiver(uint16_t vid, uint16_t pid) {
    if (vid == TRY_VID && pid == TRY_PID) return true;
    for (const UsbIdRecord& row : usbIdTable) {
        if (row.vid == 0) break;
        if (row.vid == vid && row.pid == pid) return true;
    }
    return false;
}

// Where udev reads rules from, the package's place last.
bool ruleInstalled() {
    for (const char* dir : {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d", "/lib/udev/rules.d"})
        if (access((std::string(dir) + "/70-veltrix.rules").c_str(), F_OK) == 0) return true;
    return false;
}

}  // namespace

int printHidInterfaces() {
    int listed = 0;
    for (const platform::HidrawInterface& hid : platform::listHidrawInterfaces()) {
        if (hid.path.empty()) {
            std::fprintf(stderr, "veltrix: %s: 报告描述符无法解析 / report descriptor not understood\n",
                         hid.node.c_str());
            continue;
        }
        std::printf("%s\t%04x:%04x\t%04X:%04X\t%u\t%u\t%u\t%s\n", hid.path.c_str(), hid.vendorId, hid.productId,
                    hid.collection.usagePage, hid.collection.usage, hid.collection.inputLen, hid.collection.outputLen,
                    hid.collection.featureLen, hid.node.c_str());
        ++listed;
    }
    return listed;
}

void hintUnopenableReceivers() {
    loadUsbIdList();
    std::string nodes;
    for (const platform::HidrawInterface& hid : platform::listHidrawInterfaces()) {
        if (!isReceiver(hid.vendorId, hid.productId) || nodes.find(hid.node + " ") != std::string::npos) continue;
        const int error = platform::hidrawNodeAccessError(hid.node);
        if (error == EACCES || error == EPERM) nodes += hid.node + " ";
    }
    if (nodes.empty()) return;
    nodes.pop_back();
    if (!ruleInstalled()) {
        std::fprintf(stderr,
                     "veltrix: 无权打开 %s / no permission to open %s: 请安装 udev 规则 / install the udev rule "
                     "(the veltrix package has it; from the sources: sudo install -m 644 "
                     "packaging/linux/70-veltrix.rules /etc/udev/rules.d/ && sudo udevadm control --reload-rules && "
                     "sudo udevadm trigger), then plug the receiver in again\n",
                     nodes.c_str(), nodes.c_str());
        return;
    }
    std::fprintf(stderr,
                 "veltrix: 无权打开 %s / no permission to open %s: udev 规则已安装, 但只给本机座席的活动会话 / the "
                 "udev rule is installed, but it lets only the active session at this machine's seat open "
                 "receivers, and this is not that session (a remote login, or another user's): run veltrix "
                 "from the desktop session at the seat, or as root\n",
                 nodes.c_str(), nodes.c_str());
}
