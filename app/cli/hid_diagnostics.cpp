#include "app/cli/hid_diagnostics.h"

#include <fnmatch.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/cli/json_report.h"
#include "platform/posix/hidraw_devices.h"
#include "port/port_config.h"

namespace {

// The udev rule file that is in force: one in /etc overrides one of the same
// name in /run, which overrides the package's. "" when none is installed.
std::string installedRule() {
    for (const char* dir : {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d", "/lib/udev/rules.d"}) {
        const std::string file = std::string(dir) + "/70-veltrix.rules";
        if (access(file.c_str(), F_OK) == 0) return file;
    }
    return "";
}

// Whether a rule of `ruleFile` that hands hidraw nodes out matches the USB
// interface `modalias`: its ATTRS{modalias} patterns, alternatives split at
// '|', matched as udev matches them (shell globs).
bool ruleCovers(const std::string& ruleFile, const std::string& modalias) {
    std::ifstream rules(ruleFile);
    static const std::string KEY = "ATTRS{modalias}==\"";
    for (std::string line; std::getline(rules, line);) {
        const size_t at = line.find(KEY);
        if (line.empty() || line[0] == '#' || at == std::string::npos) continue;
        const size_t begin = at + KEY.size();
        const size_t end = line.find('"', begin);
        if (end == std::string::npos) continue;
        std::stringstream patterns(line.substr(begin, end - begin));
        for (std::string pattern; std::getline(patterns, pattern, '|');)
            if (fnmatch(pattern.c_str(), modalias.c_str(), 0) == 0) return true;
    }
    return false;
}

}  // namespace

int printHidInterfaces(bool json) {
    int listed = 0;
    nlohmann::json document = jsonDocument("devices");
    document["devices"] = nlohmann::json::array();
    for (const platform::HidrawInterface& hid : platform::listHidrawInterfaces()) {
        if (hid.path.empty()) {
            std::fprintf(stderr, "veltrix: %s: 报告描述符无法解析 / report descriptor not understood\n",
                         hid.node.c_str());
            continue;
        }
        ++listed;
        if (json) {
            document["devices"].push_back(deviceRecord(hid.path));
            continue;
        }
        std::printf("%s\t%04x:%04x\t%04X:%04X\t%u\t%u\t%u\t%s\n", hid.path.c_str(), hid.vendorId, hid.productId,
                    hid.collection.usagePage, hid.collection.usage, hid.collection.inputLen, hid.collection.outputLen,
                    hid.collection.featureLen, hid.node.c_str());
    }
    if (json) {
        document["exit_status"] = listed > 0 ? 0 : 1;
        printJson(document);
    }
    return listed;
}

void hintUnopenableReceivers(std::set<std::string>* said) {
    std::string nodes;
    bool covered = true;
    const std::string rule = installedRule();
    for (const platform::HidrawInterface& hid : platform::listHidrawInterfaces()) {
        // A receiver's keyboard or mouse collection is nothing veltrix opens.
        if (hid.path.empty() || hid.collection.keptBySystem() || !isReceiverIds(hid.vendorId, hid.productId) ||
            nodes.find(hid.node + " ") != std::string::npos)
            continue;
        if (said != nullptr && said->count(hid.node) != 0) continue;
        const int error = platform::hidrawNodeAccessError(hid.node);
        if (error != EACCES && error != EPERM) continue;
        nodes += hid.node + " ";
        if (said != nullptr) said->insert(hid.node);
        covered = covered && !rule.empty() && ruleCovers(rule, platform::hidrawInterfaceModalias(hid.nodeName));
    }
    if (nodes.empty()) return;
    nodes.pop_back();
    if (!covered) {
        std::fprintf(stderr,
                     "veltrix: 无权打开 %s / no permission to open %s: 请安装 udev 规则 / install the udev rule "
                     "(the veltrix package has it; from the sources: sudo install -m 644 "
                     "packaging/linux/70-veltrix.rules /etc/udev/rules.d/ && sudo udevadm control --reload-rules && "
                     "sudo udevadm trigger), then plug the receiver in again%s\n",
                     nodes.c_str(), nodes.c_str(),
                     rule.empty() ? "" : (" (" + rule + " does not cover this receiver)").c_str());
        return;
    }
    std::fprintf(stderr,
                 "veltrix: 无权打开 %s / no permission to open %s: udev 规则已安装, 但只给本机座席的活动会话 / the "
                 "udev rule is installed, but it lets only the active session at this machine's seat open "
                 "receivers, and this is not that session (a remote login, or another user's): run veltrix "
                 "from the desktop session at the seat, or as root\n",
                 nodes.c_str(), nodes.c_str());
}
