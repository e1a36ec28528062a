#include "platform/posix/hidraw_monitor.h"

#include <libudev.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

int64_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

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

HidrawMonitor::Result HidrawMonitor::waitForNode(int timeoutMs, int stopFd) {
    if (monitor_ == nullptr) return Result::Stopped;
    const int64_t deadline = timeoutMs < 0 ? -1 : nowMs() + timeoutMs;
    for (;;) {
        int wait = -1;
        if (deadline >= 0) {
            const int64_t left = deadline - nowMs();
            if (left <= 0) return Result::TimedOut;
            wait = static_cast<int>(left);
        }
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {udev_monitor_get_fd(monitor_), POLLIN, 0}};
        const int ready = poll(fds, 2, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Result::Stopped;
        if (ready == 0) return Result::TimedOut;
        if ((fds[0].revents & POLLIN) != 0) return Result::Stopped;
        if ((fds[1].revents & POLLIN) == 0) continue;
        udev_device* device = udev_monitor_receive_device(monitor_);
        if (device == nullptr) continue;
        const char* action = udev_device_get_action(device);
        const bool added = action != nullptr && std::strcmp(action, "add") == 0;
        udev_device_unref(device);
        if (added) return Result::Added;
    }
}

}  // namespace platform
