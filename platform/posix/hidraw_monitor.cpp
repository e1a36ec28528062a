#include "platform/posix/hidraw_monitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

constexpr const char* UDEV_CONTROL = "/run/udev/control";

bool udevRuns() { return access(UDEV_CONTROL, F_OK) == 0; }

}  // namespace

HidrawMonitor::HidrawMonitor() {
    udev_ = udev_new();
    if (udev_ == nullptr) {
        error_ = errno != 0 ? errno : ENOMEM;
        return;
    }
    // udevd's events when it runs (it owns /run/udev/control), else the kernel's.
    errno = 0;
    monitor_ = udev_monitor_new_from_netlink(udev_, udevRuns() ? "udev" : "kernel");
    if (monitor_ == nullptr) {
        error_ = errno != 0 ? errno : EAFNOSUPPORT;
        return;
    }
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        error_ = errno != 0 ? errno : EINVAL;
        return;
    }
    poller_ = epoll_create1(EPOLL_CLOEXEC);
    epoll_event in{};
    in.events = EPOLLIN;
    if (poller_ < 0 || epoll_ctl(poller_, EPOLL_CTL_ADD, udev_monitor_get_fd(monitor_), &in) < 0) {
        error_ = errno;
        return;
    }
    queued_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (queued_ < 0 || epoll_ctl(poller_, EPOLL_CTL_ADD, queued_, &in) < 0) {
        error_ = errno;
        return;
    }
    // Without inotify the device events alone are heard.
    notify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_ >= 0 && epoll_ctl(poller_, EPOLL_CTL_ADD, notify_, &in) < 0) {
        close(notify_);
        notify_ = -1;
    }
}

HidrawMonitor::~HidrawMonitor() {
    if (notify_ >= 0) close(notify_);
    if (queued_ >= 0) close(queued_);
    if (poller_ >= 0) close(poller_);
    if (monitor_ != nullptr) udev_monitor_unref(monitor_);
    if (udev_ != nullptr) udev_unref(udev_);
}

int HidrawMonitor::wait(int timeoutMs) {
    pollfd in{fd(), POLLIN, 0};
    const int ready = poll(&in, 1, timeoutMs);
    if (ready < 0) return -1;
    return ready > 0 ? 1 : 0;
}

void HidrawMonitor::markQueued(bool queued) {
    if (error_ != 0 || queued == marked_) return;
    eventfd_t count = 0;
    if (queued ? eventfd_write(queued_, 1) == 0 : eventfd_read(queued_, &count) == 0) marked_ = queued;
}

void HidrawMonitor::watchNodes(const std::vector<std::string>& nodes) {
    if (notify_ < 0) return;
    for (const int watch : watches_) inotify_rm_watch(notify_, watch);
    watches_.clear();
    watchedNames_.clear();
    for (const std::string& node : nodes) {
        // The node itself where this process may read it; its folder (/dev)
        // always, as inotify refuses a node it may not read, which is what
        // an unopenable node usually is. Its events name the node.
        const int own = inotify_add_watch(notify_, node.c_str(), IN_ATTRIB);
        if (own >= 0) watches_.insert(own);
        const size_t slash = node.rfind('/');
        if (slash == std::string::npos) continue;
        const std::string folder = slash == 0 ? "/" : node.substr(0, slash);
        const int parent = inotify_add_watch(notify_, folder.c_str(), IN_ATTRIB);
        if (parent >= 0) watches_.insert(parent);
        watchedNames_.insert(node.substr(slash + 1));
    }
}

bool HidrawMonitor::drainChanges() {
    if (error_ != 0) return false;
    bool changed = false;
    // The socket does not block: NULL once nothing is left. "change" counts:
    // `udevadm trigger` after a rule is installed sends it, and the node's
    // permissions may be new.
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        const char* action = udev_device_get_action(device);
        if (action != nullptr &&
            (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0 || std::strcmp(action, "change") == 0))
            changed = true;
        udev_device_unref(device);
    }
    if (notify_ >= 0) {
        alignas(inotify_event) char events[4096];
        for (ssize_t got; (got = read(notify_, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                // A folder's event counts for the watched nodes in it alone.
                if (event->len == 0 || watchedNames_.count(event->name) != 0) changed = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
    return changed;
}

bool udevHasFinished(const std::string& node) {
    if (!udevRuns()) return true;
    struct stat st {};
    if (stat(node.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return true;  // nothing of udev's to wait for
    char entry[64];
    std::snprintf(entry, sizeof entry, "/run/udev/data/c%u:%u", major(st.st_rdev), minor(st.st_rdev));
    return access(entry, F_OK) == 0;
}

}  // namespace platform
