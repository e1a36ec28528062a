// Every HID interface of the machine, for diagnostics: the system's walk, each
// interface described by the backend; nothing goes to any device.
#include <cstring>

#include "common/last_error.h"
#include "platform/platform.h"
#include "veltrix/diagnostics.h"

extern "C" int32_t veltrix_list_hid_interfaces(veltrix_hid_interface* list, int32_t capacity) {
    veltrix::clearFailure();
    platform::Platform& os = platform::os();
    const platform::DevSet set = os.hidInterfaceSet();
    if (set == 0) {
        if (*veltrix::lastFailure() == '\0') veltrix::noteFailure("the system's list of HID interfaces cannot be had");
        return -1;
    }
    int32_t count = 0;
    veltrix_hid_interface info;
    for (uint32_t index = 0;; ++index) {
        const platform::WalkResult walk = os.describeHidInterface(set, index, &info);
        if (walk == platform::WalkResult::NoMore) break;
        // One the system cannot even name is nothing a program could use.
        if (walk == platform::WalkResult::Failed) continue;
        if (list != nullptr && count < capacity) list[count] = info;
        ++count;
    }
    os.releaseDevSet(set);
    return count;
}
