/*
 * Keeps two maps of attached receivers, keyed by device path, in step with the library's hot-plug
 * monitor. The constructor opens the monitor and hooks its descriptor into the GLib main loop.
 * From then on takeEvents drains what is queued, files each path under one map or neither, and
 * emits one signal for the whole batch.
 */
#include "app/gtk/receiver_watch.h"

#include <cstdio>

#include "platform/posix/hidraw_devices.h"
#include "veltrix/errors.h"

namespace {

std::string receiverName(const veltrix_event& event) {
    const std::string node = event.node;
    const size_t slash = node.rfind('/');
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole node is used.
    for (const platform::HidrawInterface& hid : platform::describeHidrawNode(node.substr(slash + 1)))
        if (!hid.name.empty()) return hid.name;
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", event.vid, event.pid);
    return ids;
}

}  // namespace

ReceiverWatch::ReceiverWatch() {
    monitor_ = veltrix_monitor_open(VELTRIX_MONITOR_PRESENT);
    if (monitor_ == nullptr) {
        whyNot_ = veltrix_last_error();
        return;
    }
    readable_ = Glib::signal_io().connect(sigc::mem_fun(*this, &ReceiverWatch::takeEvents),
                                          veltrix_monitor_fd(monitor_), Glib::IOCondition::IO_IN);
}

ReceiverWatch::~ReceiverWatch() {
    readable_.disconnect();
    veltrix_monitor_close(monitor_);
}

bool ReceiverWatch::takeEvents(Glib::IOCondition) {
    bool changed = false;
    veltrix_event event;
    int got;
    while ((got = veltrix_monitor_next(monitor_, &event, 0)) == 1) {
        changed = true;
        // Erased from both maps first, so a path is never in both, and an event of another kind
        // just removes it.
        openable_.erase(event.path);
        unopenable_.erase(event.path);
        if (event.kind == VELTRIX_ARRIVED) openable_[event.path] = {event.node, receiverName(event)};
        if (event.kind == VELTRIX_UNOPENABLE) unopenable_[event.path] = {event.node, receiverName(event)};
    }
    if (got < 0) {
        // A monitor that fails once would fail on every wake-up: give it up,
        // and let the window say so (and leave the search to the clear).
        whyNot_ = veltrix_last_error();
        veltrix_monitor_close(monitor_);
        monitor_ = nullptr;
        openable_.clear();
        unopenable_.clear();
        changed_.emit();
        // Returning false makes glibmm drop the handler, so the closed descriptor is not polled
        // again.
        return false;
    }
    if (changed) changed_.emit();
    return true;
}
