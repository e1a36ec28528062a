#include "app/cli/receiver_choice.h"

#include <algorithm>
#include <vector>

#include "app/cli/cli_system.h"
#include "app/cli/hid_diagnostics.h"
#include "veltrix/dev_name_entry.h"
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

bool receiverReady(const std::string& name) {
    std::vector<std::string> paths;
    if (name.empty()) {
        for (const ListedReceiver& receiver : listedReceivers()) paths.push_back(receiver.path);
    } else {
        const NamedDevice named = resolveNamedDevice(name);
        if (!named.problem.empty()) return false;
        paths.push_back(named.path);
    }
    const std::vector<veltrix_hid_interface> interfaces = listHidInterfaces();
    for (const std::string& path : paths) {
        const veltrix_hid_interface* hid = findHidInterface(interfaces, path);
        if (hid != nullptr && hid->openable != 0) return true;
    }
    return false;
}

std::vector<std::string> everyReceiverPath() {
    std::vector<std::string> paths;
    for (const ListedReceiver& receiver : listedReceivers()) paths.push_back(receiver.path);
    if (paths.size() < DEV_NAME_LIST_MAX) return paths;
    const std::vector<veltrix_hid_interface> interfaces = listHidInterfaces();
    std::vector<const veltrix_hid_interface*> listed;
    for (const std::string& path : paths)
        if (const veltrix_hid_interface* hid = findHidInterface(interfaces, path)) listed.push_back(hid);
    const auto likeAListedOne = [&](const veltrix_hid_interface& hid) {
        for (const veltrix_hid_interface* one : listed)
            if (hid.vid == one->vid && hid.pid == one->pid && hid.usage_page == one->usage_page &&
                hid.usage == one->usage)
                return true;
        return false;
    };
    for (const veltrix_hid_interface& hid : interfaces) {
        const bool already = std::find(listed.begin(), listed.end(), &hid) != listed.end();
        if (!already && hid.described != 0 && hid.openable != 0 && likeAListedOne(hid)) paths.push_back(hid.path);
    }
    return paths;
}

ReceiverChoice::ReceiverChoice(std::string name, bool given) : name_(std::move(name)), given_(given) {
    if (name_.empty())
        listedBefore_ = listedReceivers().size();
    else
        named_ = resolveNamedDevice(name_);
}

bool ReceiverChoice::path(std::string* path) const {
    *path = named_.path;
    return name_.empty() || named_.problem.empty();
}

std::string ReceiverChoice::problem() const {
    if (name_.empty()) return "";
    const std::string who = given_ ? "--device " + name_ + ": " : "";
    if (!named_.problem.empty()) return (given_ ? who : name_ + ": ") + named_.problem;
    // The library's reason names the path itself: a listed path is not said twice.
    const std::string reason = veltrix_last_error();
    return reason.empty() ? "" : who + reason;
}
