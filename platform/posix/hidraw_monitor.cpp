#include "platform/posix/hidraw_monitor.h"

#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

HidrawMonitor::HidrawMonitor() {
    udev_ = udev_new();
    if (udev_ == nullptr) {
        error_ = errno != 0 ? errno : ENOMEM;
        return;
    }
    // udevd's events when it runs (it owns /run/udev/control), else the kernel's.
    const char* source = access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
    errno = 0;
    monitor_ = udev_monitor_new_from_netlink(udev_, source);
    if (monitor_ == nullptr) {
        error_ = errno != 0 ? errno : EAFNOSUPPORT;
        return;
    }
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        error_ = errno != 0 ? errno : EINVAL;
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }
}

HidrawMonitor::~HidrawMonitor() {
    if (monitor_ != nullptr) udev_monitor_unref(monitor_);
    if (udev_ != nullptr) udev_unref(udev_);
}

int HidrawMonitor::fd() const { return monitor_ != nullptr ? udev_monitor_get_fd(monitor_) : -1; }

int HidrawMonitor::wait(int timeoutMs) {
    pollfd in{fd(), POLLIN, 0};
    const int ready = poll(&in, 1, timeoutMs);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    return ready > 0 ? 1 : 0;
}

bool HidrawMonitor::drainChanges() {
    if (monitor_ == nullptr) return false;
    bool changed = false;
    // The socket does not block: NULL once nothing is left.
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        const char* action = udev_device_get_action(device);
        changed =
            changed || (action != nullptr && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0));
        udev_device_unref(device);
    }
    return changed;
}

}  // namespace platform
