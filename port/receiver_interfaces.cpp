/*
 * Counts the HID interfaces, fetches them into a vector and keeps those on a vendor-defined usage
 * page whose identifiers the receiver table accepts; a failed listing and an empty one both come
 * back as an empty vector.
 */
#include "port/receiver_interfaces.h"

#include "port/port_config.h"

namespace {

constexpr uint16_t FIRST_VENDOR_USAGE_PAGE = 0xFF00;

}  // namespace

// The usage page is tested first, so a keyboard on page 0x0001 is turned away without
// isReceiverIds taking the table lock and reading the configuration again.
bool isReceiverInterface(uint16_t vid, uint16_t pid, uint16_t usagePage) {
    return usagePage >= FIRST_VENDOR_USAGE_PAGE && isReceiverIds(vid, pid);
}

std::vector<veltrix_hid_interface> hidInterfacesNow() {
    std::vector<veltrix_hid_interface> all;
    for (int32_t count = veltrix_list_hid_interfaces(nullptr, 0); count > 0;) {
        all.resize(static_cast<size_t>(count));
        const int32_t filled = veltrix_list_hid_interfaces(all.data(), count);
        if (filled < 0) return {};
        // One plugged in between the count and the fill: again, with room for it.
        if (filled <= count) {
            all.resize(static_cast<size_t>(filled));
            break;
        }
        count = filled;
    }
    return all;
}

std::vector<veltrix_hid_interface> attachedReceiverInterfaces() {
    std::vector<veltrix_hid_interface> receivers;
    for (const veltrix_hid_interface& hid : hidInterfacesNow())
        if (hid.described != 0 && hid.path[0] != '\0' && isReceiverInterface(hid.vid, hid.pid, hid.usage_page))
            receivers.push_back(hid);
    return receivers;
}
