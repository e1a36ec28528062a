// Open hidraw interfaces: a device path (as listHidrawInterfaces makes them)
// opened on its node, with the reports of its top-level collection in the
// form Windows gives them. Output reports go to write() as they are, report
// number first. Input reports of a collection without report IDs get ID 0 put
// in front; on a node with numbered reports only the collection's own IDs are
// handed over. A device that went away reads as nothing arriving.
#pragma once

#include <map>
#include <mutex>

#include "platform/platform.h"
#include "platform/posix/hid_report_descriptor.h"

namespace platform {

class HidrawPorts {
public:
    OsHandle open(const char* path, OpenMode mode);
    bool attributes(OsHandle device, HidAttributes* out);
    bool caps(OsHandle device, HidCaps* out);
    bool write(OsHandle device, const uint8_t* report, uint32_t len, uint32_t* written);
    uint32_t read(OsHandle device, uint8_t* report, uint32_t len, int32_t waitMs);
    // True when the handle was one of ours (and is now closed).
    bool close(OsHandle device);

private:
    struct Port {
        HidAttributes attributes;
        hid::TopLevelCollection collection;
        bool probe;  // a token on no descriptor: no reports
    };
    // What a handle is, or false; under the lock, which no wait holds.
    bool portOf(OsHandle device, Port* port);

    std::mutex lock_;  // guards the two below
    std::map<OsHandle, Port> ports_;
    // Probe tokens count down from the top, far from descriptors and from
    // the platform's event tokens.
    OsHandle lastProbe_ = INVALID_OS_HANDLE;
};

}  // namespace platform
