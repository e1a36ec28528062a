#include "platform/posix/hidraw_ports.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/last_error.h"
#include "platform/posix/hidraw_devices.h"

namespace platform {

namespace {

constexpr unsigned BUS_USB = 3;
int fdOf(OsHandle device) { return static_cast<int>(device); }

int64_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

OsHandle HidrawPorts::open(const char* path, OpenMode mode) {
    HidrawPathParts parts;
    if (!parseHidrawPath(path, &parts)) return INVALID_OS_HANDLE;
    // The path must be one the listing makes for the node now, compared as
    // Windows compares paths (without regard to case): a node number taken
    // over by another device, or by another interface or collection layout,
    // does not pass for the old one.
    // A probe comes right after the walk that read the node, and opens
    // nothing: what that walk read stands. An open looks again.
    const HidrawInterface* now = nullptr;
    const HidrawNode node =
        mode == OpenMode::Probe ? lastReadHidrawNode(parts.nodeName) : readHidrawNode(parts.nodeName);
    const std::vector<HidrawInterface>& interfaces = node.interfaces;
    for (const HidrawInterface& candidate : interfaces)
        if (!candidate.path.empty() && strcasecmp(candidate.path.c_str(), path) == 0) now = &candidate;
    if (now == nullptr) {
        veltrix::noteFailure(("open " + std::string(path) + ": no such HID interface now (" + parts.nodeName +
                              (interfaces.empty() ? " is gone)" : " is another device's or interface's now)"))
                                 .c_str());
        errno = ENOENT;
        return INVALID_OS_HANDLE;
    }
    if (now->collection.keptBySystem()) {
        veltrix::noteFailure(
            ("open " + std::string(path) + ": a keyboard or mouse collection, kept by the system").c_str());
        errno = EACCES;
        return INVALID_OS_HANDLE;
    }
    OsHandle handle = INVALID_OS_HANDLE;
    if (mode == OpenMode::Probe) {
        // Whether the node could be opened for reading and writing, asked of
        // its permissions: an open would reach the driver and start the
        // device's polling. A node that can be read but not written is no use
        // to a clear. The handle is a token of ours, on no descriptor.
        if (faccessat(AT_FDCWD, now->node.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
            veltrix::noteOsError("open", now->node.c_str(), errno);
            return INVALID_OS_HANDLE;
        }
        const std::lock_guard<std::mutex> hold(lock_);
        handle = --lastProbe_;
    } else {
        // Reads never block: the wait is poll()'s, bounded by the caller's time.
        const int flags = (mode == OpenMode::Write ? O_WRONLY : O_RDONLY | O_NONBLOCK) | O_CLOEXEC | O_NOCTTY;
        const int fd = ::open(now->node.c_str(), flags);
        if (fd < 0) {
            veltrix::noteOsError("open", now->node.c_str(), errno);
            return INVALID_OS_HANDLE;
        }
        // The node must still be the device it was a moment ago: the same
        // identifiers, and the same USB device (the path's token), so a
        // receiver of the same make that took the node number in between
        // does not pass for the one listed.
        hidraw_devinfo info{};
        if (ioctl(fd, HIDIOCGRAWINFO, &info) < 0 || info.bustype != BUS_USB ||
            static_cast<uint16_t>(info.vendor) != parts.vendorId ||
            static_cast<uint16_t>(info.product) != parts.productId ||
            !openedNodeIs(fd, parts.nodeName, node.identity)) {
            ::close(fd);
            veltrix::noteFailure(
                ("open " + std::string(path) + ": " + parts.nodeName + " became another device's while it was opened")
                    .c_str());
            errno = ENOENT;
            return INVALID_OS_HANDLE;
        }
        handle = static_cast<OsHandle>(fd);
    }
    Port port{};
    port.collection = now->collection;
    port.attributes = HidAttributes{now->vendorId, now->productId, now->version};
    port.probe = mode == OpenMode::Probe;
    const std::lock_guard<std::mutex> hold(lock_);
    ports_[handle] = port;
    return handle;
}

bool HidrawPorts::portOf(OsHandle device, Port* port) {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto found = ports_.find(device);
    if (found == ports_.end()) return false;
    *port = found->second;
    return true;
}

bool HidrawPorts::attributes(OsHandle device, HidAttributes* out) {
    Port port;
    if (!portOf(device, &port)) return false;
    *out = port.attributes;
    return true;
}

bool HidrawPorts::caps(OsHandle device, HidCaps* out) {
    Port port;
    if (!portOf(device, &port)) return false;
    *out = HidCaps{port.collection.inputLen, port.collection.outputLen};
    return true;
}

bool HidrawPorts::write(OsHandle device, const uint8_t* report, uint32_t len, uint32_t* written) {
    *written = 0;
    Port port;
    if (!portOf(device, &port) || port.probe) return false;
    // As Windows' WriteFile on a HID collection: a report of another length
    // than the collection's output reports, or with a number none of its
    // output reports has, is refused before anything reaches the device.
    // hidraw itself would pass it on: usbhid drops a leading 0 and sends the
    // rest, so a numbered device would take the data as some other report.
    const hid::TopLevelCollection& collection = port.collection;
    if (len == 0 || len != collection.outputLen || !collection.hasOutputReport(report[0])) {
        errno = EINVAL;
        return false;
    }
    ssize_t n;
    do {
        n = ::write(fdOf(device), report, len);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    *written = static_cast<uint32_t>(n);
    return true;
}

uint32_t HidrawPorts::read(OsHandle device, uint8_t* report, uint32_t len, int32_t waitMs) {
    Port port;
    if (!portOf(device, &port) || port.probe || len == 0) return 0;
    const hid::TopLevelCollection& collection = port.collection;
    // The kernel's largest report (HID_MAX_BUFFER_SIZE); each read its own.
    uint8_t incoming[16384];
    const int64_t deadline = nowMs() + (waitMs > 0 ? waitMs : 0);
    for (;;) {
        const int64_t left = deadline - nowMs();
        pollfd in{fdOf(device), POLLIN, 0};
        const int ready = poll(&in, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (in.revents & POLLIN) == 0) return 0;  // time up, or the device is gone
        const ssize_t n = ::read(fdOf(device), incoming, sizeof incoming);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return 0;  // ENODEV, EIO: the device is gone
        std::memset(report, 0, len);
        if (!collection.numbered) {
            report[0] = 0;
            std::memcpy(report + 1, incoming, static_cast<size_t>(n) < len - 1 ? static_cast<size_t>(n) : len - 1);
            return len;
        }
        // A report of another collection on the same node is not ours; the
        // wait goes on until our own comes or the time is up.
        if (!collection.hasInputReport(incoming[0])) continue;
        std::memcpy(report, incoming, static_cast<size_t>(n) < len ? static_cast<size_t>(n) : len);
        return len;
    }
}

bool HidrawPorts::close(OsHandle device) {
    bool probe = false;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto found = ports_.find(device);
        if (found == ports_.end()) return false;
        probe = found->second.probe;
        ports_.erase(found);
    }
    if (!probe) ::close(fdOf(device));
    return true;
}

}  // namespace platform
