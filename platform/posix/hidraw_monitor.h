// Hidraw nodes coming and going, from the device events of udev (when udevd
// runs, its events come once its rules have given the node its permissions)
// or of the kernel (when it does not). No polling loop: the events arrive on
// a descriptor an event loop can wait on.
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
    // Readable when events wait; -1 when it does not listen.
    int fd() const;
    // Reads every event waiting, without blocking: true when a hidraw node
    // was added or removed among them.
    bool drainChanges();
    // Waits up to `timeoutMs` (negative: no limit) for events: 1 when some
    // wait, 0 when none came (or a signal ended the wait), -1 on failure
    // (errno says why).
    int wait(int timeoutMs);

private:
    ::udev* udev_ = nullptr;
    ::udev_monitor* monitor_ = nullptr;
    int error_ = 0;
};

}  // namespace platform
