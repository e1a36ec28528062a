// Linux's half of the receiver monitor: hidraw nodes as listHidrawInterfaces
// describes them, and udev's (or the kernel's) device events with inotify's
// for the nodes watched (HidrawMonitor).
#include <cerrno>
#include <cstring>

#include "common/last_error.h"
#include "platform/device_watch.h"
#include "platform/posix/hidraw_devices.h"
#include "platform/posix/hidraw_monitor.h"

namespace platform {

struct DeviceWatch::State {
    HidrawMonitor events;
};

DeviceWatch::DeviceWatch() = default;
DeviceWatch::~DeviceWatch() = default;

bool DeviceWatch::listen() {
    state_ = std::make_unique<State>();
    if (state_->events.error() == 0) return true;
    veltrix::noteOsError("listen", "for device events", state_->events.error());
    state_.reset();
    return false;
}

std::vector<AttachedInterface> DeviceWatch::attached(const std::function<bool(const AttachedInterface&)>& wanted) {
    std::vector<AttachedInterface> now;
    for (const HidrawInterface& hid : listHidrawInterfaces()) {
        if (hid.path.empty()) continue;
        AttachedInterface entry;
        entry.path = hid.path;
        entry.node = hid.node;
        entry.vendorId = hid.vendorId;
        entry.productId = hid.productId;
        entry.usagePage = hid.collection.usagePage;
        entry.usage = hid.collection.usage;
        // A node udevd is still setting up is not judged yet (its
        // permissions are not those of its rules yet).
        if (!wanted(entry) || !udevHasFinished(hid.node)) continue;
        const int error = hidrawNodeAccessError(hid.node);
        // Gone between the look and the question: not attached.
        if (error != 0 && error != EACCES && error != EPERM) continue;
        // A replug can keep node and path; the device instance behind the
        // node tells the two apart.
        entry.instance = readHidrawNode(hid.nodeName).identity;
        if (error != 0) entry.reason = "open " + hid.node + ": " + std::strerror(error);
        now.push_back(entry);
    }
    return now;
}

void DeviceWatch::watchUnopenable(const std::vector<AttachedInterface>& unopenable) {
    std::vector<std::string> nodes;
    for (const AttachedInterface& entry : unopenable) nodes.push_back(entry.node);
    state_->events.watchNodes(nodes);
}

int DeviceWatch::waitable() const { return state_ != nullptr ? state_->events.fd() : -1; }

void DeviceWatch::markQueued(bool queued) { state_->events.markQueued(queued); }

bool DeviceWatch::drainChanges() { return state_->events.drainChanges(); }

int DeviceWatch::wait(int timeoutMs) {
    const int got = state_->events.wait(timeoutMs);
    if (got < 0) {
        const int error = errno;
        veltrix::noteOsError("wait", "for device events", error);
        errno = error;
    }
    return got;
}

}  // namespace platform
