// The system's half of the library's receiver monitor: which HID interfaces
// are attached now, and a source of events that says when to look again.
// What is a receiver, and what changed since the last look, is decided above
// this, once for every system; each backend (posix/, win32/) only lists and
// listens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct AttachedInterface {
    std::string path;      // the device path, as the listing gives it
    std::string instance;  // differs when the device behind the path was unplugged and plugged in again
    std::string node;      // Linux: the hidraw node ("/dev/hidraw3"); Windows: ""
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    std::string reason;  // why this process may not open it: "open /dev/hidraw3: Permission denied"; "" when it may
};

class DeviceWatch {
public:
    DeviceWatch();
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // Starts listening, at once, so a device plugged in between a look at the
    // machine and the wait is not missed. False when it cannot, the failure
    // noted for veltrix_last_error.
    bool listen();
    // The HID interfaces attached now, in the system's order. `wanted` is
    // asked first (path, identifiers and usage filled in), so the costlier
    // questions (whether the system is done setting the interface up, whether
    // it may be opened) are asked only of those it wants. An interface the
    // system is still setting up is left out: its events bring the next look.
    std::vector<AttachedInterface> attached(const std::function<bool(const AttachedInterface&)>& wanted);
    // Interfaces this process may not open, whose change to openable may come
    // with no device event (Linux: a seat's access list): watched from now
    // on, in place of those before.
    void watchUnopenable(const std::vector<AttachedInterface>& unopenable);
    // What a program's event loop waits on, ready while events wait: a
    // descriptor on Linux, the value of an event handle on Windows; -1 when
    // not listening.
    int waitable() const;
    // Keeps waitable() ready while `queued` (the monitor holds events the
    // program has not taken yet), not only while device events wait.
    void markQueued(bool queued);
    // Takes every event waiting, without blocking: true when any may have
    // changed what attached() gives.
    bool drainChanges();
    // Waits up to `timeoutMs` (negative: no limit) for events: 1 when some
    // wait, 0 when none came, -1 on failure, noted for veltrix_last_error
    // (on Linux errno says which, EINTR for a signal caught).
    int wait(int timeoutMs);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace platform
