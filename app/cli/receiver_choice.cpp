/*
 * Turns what the user typed, or what the listing offers, into paths the library can open. Names
 * are resolved by one function, which hands anything that is not a device path to the system's own
 * code. The choice object resolves its name once, when constructed, and afterwards answers from
 * that result.
 */
#include "app/cli/receiver_choice.h"

#include <vector>

#include "app/cli/cli_system.h"
#include "app/cli/hid_diagnostics.h"
#include "veltrix/errors.h"

namespace {

bool isDevicePath(const std::string& name) {
    return name.size() >= 4 && name[0] == '\\' && name[1] == '\\' && name[2] == '?' && name[3] == '\\';
}

}  // namespace

NamedDevice resolveNamedDevice(const std::string& name) {
    if (isDevicePath(name)) return {name, ""};
    NamedDevice named;
    named.path = cli_system::devicePathOfName(name, &named.problem);
    return named;
}

// With no name, one openable receiver among those listed is enough. A path missing from the HID
// listing counts as not ready.
bool receiverReady(const std::string& name) {
    std::vector<std::string> paths;
    if (name.empty()) {
        for (const ListedReceiver& receiver : listedReceivers()) paths.push_back(receiver.path);
    } else {
        const NamedDevice named = resolveNamedDevice(name);
        if (!named.problem.empty()) return false;
        paths.push_back(named.path);
    }
    const std::vector<veltrix_hid_interface> interfaces = hidInterfacesNow();
    for (const std::string& path : paths) {
        const veltrix_hid_interface* hid = findHidInterface(interfaces, path);
        if (hid != nullptr && hid->openable != 0) return true;
    }
    return false;
}

std::vector<ReceiverToReach> everyReceiver() {
    std::vector<ReceiverToReach> receivers;
    // The serial line is no HID interface: the listing names it, and the
    // library's own open reaches it.
    const std::vector<ListedReceiver> listed = listedReceivers();
    // The empty path leaves the opening to the library, and the listed name serves only as the
    // label.
    if (listed.size() == 1 && !isDevicePath(listed[0].path)) return {{"", listed[0].path}};
    for (const veltrix_hid_interface& hid : attachedReceiverInterfaces()) receivers.push_back({hid.path, hid.path});
    return receivers;
}

ReceiverChoice::ReceiverChoice(std::string name, bool given) : name_(std::move(name)), given_(given) {
    if (!name_.empty()) named_ = resolveNamedDevice(name_);
}

bool ReceiverChoice::path(std::string* path) const {
    *path = named_.path;
    // `*path` is written even when this returns false, so check the result first: an empty path
    // would otherwise mean the library's own choice.
    return name_.empty() || named_.problem.empty();
}

std::string ReceiverChoice::problem() const {
    if (name_.empty()) return "";
    const std::string who = given_ ? "--device " + name_ + ": " : "";
    if (!named_.problem.empty()) return (given_ ? who : name_ + ": ") + named_.problem;
    // The library's reason names the path itself: a listed path is not said twice.
    const std::string reason = veltrix_last_error();
    // The library's last error is read at this moment, so call this before another library call
    // can replace it.
    return reason.empty() ? "" : who + reason;
}
