// Waits for a hidraw node to be plugged in, from the device events of udev
// (when udevd runs, its events come once its rules have given the node its
// permissions) or of the kernel (when it does not). No polling loop.
#pragma once

struct udev;
struct udev_monitor;

namespace platform {

class HidrawMonitor {
public:
    // Starts listening at once, so a device plugged in between a look at
    // the machine and the wait is not missed.
    HidrawMonitor();
    ~HidrawMonitor();
    HidrawMonitor(const HidrawMonitor&) = delete;
    HidrawMonitor& operator=(const HidrawMonitor&) = delete;

    // 0 when it listens; else the errno of why it cannot (netlink sockets
    // refused, as under a service's RestrictAddressFamilies=).
    int error() const { return error_; }

    enum class Result { Added, TimedOut, Stopped };
    // Waits until a hidraw node is added, `timeoutMs` passes (negative:
    // no limit) or `stopFd` (a signalfd, say) becomes readable. Stopped at
    // once when it does not listen.
    Result waitForNode(int timeoutMs, int stopFd);

private:
    ::udev* udev_ = nullptr;
    ::udev_monitor* monitor_ = nullptr;
    int error_ = 0;
};

}  // namespace platform
