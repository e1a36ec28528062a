// veltrix_monitor_*: the receivers' interfaces as the device events change
// them. At each batch of device events (on Linux: hidraw nodes added,
// removed, changed, or the permissions of a node reported unopenable
// changing; on Windows: HID interfaces arriving and leaving) the interfaces
// are looked at afresh and compared with what was reported before, so an
// event lost, merged or out of order never leaves the program with a wrong
// picture. What is attached, and the events, are the system's
// (platform::DeviceWatch); what is a receiver, and what changed, is decided
// here for every system alike.
#include "veltrix/monitor.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "common/last_error.h"
#include "platform/device_watch.h"
#include "port/receiver_interfaces.h"

namespace {

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void copyText(char* out, size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }

using Attached = platform::AttachedInterface;
using Picture = std::vector<Attached>;

const Attached* find(const Picture& picture, const std::string& path) {
    for (const Attached& entry : picture)
        if (entry.path == path) return &entry;
    return nullptr;
}

// The receivers' interfaces attached now, in the system's order.
Picture attachedReceivers(platform::DeviceWatch& watch) {
    return watch.attached(
        [](const Attached& hid) { return isReceiverInterface(hid.vendorId, hid.productId, hid.usagePage); });
}

}  // namespace

struct veltrix_monitor {
    platform::DeviceWatch events;
    Picture reported;
    std::deque<veltrix_event> queue;

    void report(int kind, const Attached& entry) {
        veltrix_event event{};
        event.kind = kind;
        event.vid = entry.vendorId;
        event.pid = entry.productId;
        copyText(event.path, sizeof event.path, entry.path);
        copyText(event.node, sizeof event.node, entry.node);
        if (kind == VELTRIX_UNOPENABLE) copyText(event.reason, sizeof event.reason, entry.reason);
        queue.push_back(event);
    }

    // What changed since the last look, as events; `quiet` takes the picture
    // without reporting it.
    void look(bool quiet) {
        Picture now = attachedReceivers(events);
        if (!quiet) {
            // Unplugged and plugged in again between two looks, a receiver
            // can keep its path: its instance tells the two apart.
            for (const Attached& entry : reported) {
                const Attached* after = find(now, entry.path);
                if (after == nullptr || after->instance != entry.instance) report(VELTRIX_LEFT, entry);
            }
            for (const Attached& entry : now) {
                const Attached* before = find(reported, entry.path);
                if (before == nullptr || before->instance != entry.instance ||
                    before->reason.empty() != entry.reason.empty())
                    report(entry.reason.empty() ? VELTRIX_ARRIVED : VELTRIX_UNOPENABLE, entry);
            }
        }
        reported = std::move(now);
        // An interface this process may not open can become openable without
        // any device event (a seat's access list given to this user): it is
        // watched until then.
        Picture unopenable;
        for (const Attached& entry : reported)
            if (!entry.reason.empty()) unopenable.push_back(entry);
        events.watchUnopenable(unopenable);
    }
};

extern "C" veltrix_monitor* veltrix_monitor_open(unsigned flags) {
    veltrix::clearFailure();
    auto* monitor = new veltrix_monitor;
    if (!monitor->events.listen()) {
        delete monitor;
        return nullptr;
    }
    monitor->look((flags & VELTRIX_MONITOR_PRESENT) == 0);
    monitor->events.markQueued(!monitor->queue.empty());
    return monitor;
}

extern "C" int veltrix_monitor_fd(const veltrix_monitor* monitor) {
    return monitor != nullptr ? monitor->events.waitable() : -1;
}

extern "C" int veltrix_monitor_next(veltrix_monitor* monitor, veltrix_event* event, int timeout_ms) {
    veltrix::clearFailure();
    if (monitor == nullptr || event == nullptr) {
        veltrix::noteFailure("veltrix_monitor_next: no monitor or no event to fill");
        return -1;
    }
    const int64_t deadline = timeout_ms < 0 ? -1 : nowMs() + timeout_ms;
    for (;;) {
        if (monitor->events.drainChanges()) monitor->look(false);
        if (!monitor->queue.empty()) {
            *event = monitor->queue.front();
            monitor->queue.pop_front();
            // A program that waits on the descriptor between calls must
            // wake for the events still queued.
            monitor->events.markQueued(!monitor->queue.empty());
            return 1;
        }
        int wait = -1;
        if (deadline >= 0) {
            const int64_t left = deadline - nowMs();
            if (left <= 0) return 0;
            wait = static_cast<int>(left);
        }
        // A signal ends the wait too, so a program can stop on Ctrl-C.
        if (monitor->events.wait(wait) < 0) return -1;
    }
}

extern "C" void veltrix_monitor_close(veltrix_monitor* monitor) { delete monitor; }
