// Hidraw nodes coming, going and changing, from the device events of udev
// (when udevd runs, its events come once its rules have given the node its
// permissions) or of the kernel (when it does not), and from the nodes the
// caller asks to watch: a node's permissions can change with no device event
// at all (a seat's access list changing hands). No polling loop: everything
// arrives on one descriptor an event loop can wait on.
#pragma once

#include <set>
#include <string>
#include <vector>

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
    int fd() const { return error_ == 0 ? poller_ : -1; }
    // Reads every event waiting, without blocking: true when a hidraw node
    // was added, removed or changed among them, or a watched node's
    // attributes (owner, mode, access list) changed.
    bool drainChanges();
    // Keeps fd() readable while `queued` (the caller holds events not yet
    // taken), so an event loop waiting on it wakes for them too.
    void markQueued(bool queued);
    // Watches these device nodes' attributes from now on, in place of those
    // watched before.
    void watchNodes(const std::vector<std::string>& nodes);
    // Waits up to `timeoutMs` (negative: no limit) for events: 1 when some
    // wait, 0 when none came, -1 on failure or when a signal was caught
    // (errno says which: EINTR for the signal).
    int wait(int timeoutMs);

private:
    ::udev* udev_ = nullptr;
    ::udev_monitor* monitor_ = nullptr;
    int notify_ = -1;  // inotify, for the watched nodes; -1 when the system has none
    int poller_ = -1;  // epoll over the two and `queued_`
    int queued_ = -1;  // eventfd, readable while markQueued(true) holds
    bool marked_ = false;
    std::set<int> watches_;               // inotify's watches of the nodes and their folders
    std::set<std::string> watchedNames_;  // the watched nodes' names ("hidraw3")
    int error_ = 0;
};

// Whether udevd has finished with the device node (its database entry is
// there), so its permissions are those its rules give; true where udevd
// does not run, as then nothing more will change them.
bool udevHasFinished(const std::string& node);

}  // namespace platform
