/*
 * Finds attached receivers that this process lacks permission to open, and picks the words that
 * tell the user what to do. findUnopenableReceivers collects their nodes and checks whether the
 * installed udev rule matches every one of them. hintWords then chooses the remedy from that
 * result: use the seat's session if the rule covers them, otherwise install the rule.
 */
#include "app/permission_hint.h"

#include <fnmatch.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "app/english_texts.h"
#include "platform/posix/hidraw_devices.h"
#include "port/receiver_interfaces.h"

namespace {

// The udev rule file that is in force: one in /etc overrides one of the same
// name in /run, which overrides the package's. "" when none is installed.
std::string installedRule() {
    for (const char* dir : {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d", "/lib/udev/rules.d"}) {
        const std::string file = std::string(dir) + "/70-veltrix.rules";
        // F_OK asks only whether the file exists; one that cannot be read still counts as the rule
        // in force, and ruleCovers then finds no lines in it.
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
        // A line counts as a comment only when '#' is its very first character.
        if (line.empty() || line[0] == '#' || at == std::string::npos) continue;
        const size_t begin = at + KEY.size();
        const size_t end = line.find('"', begin);
        if (end == std::string::npos) continue;
        // For example, "usb:v1*|usb:v2*" is tried as two globs, and one match is enough.
        std::stringstream patterns(line.substr(begin, end - begin));
        for (std::string pattern; std::getline(patterns, pattern, '|');)
            if (fnmatch(pattern.c_str(), modalias.c_str(), 0) == 0) return true;
    }
    return false;
}

}  // namespace

PermissionHint findUnopenableReceivers(std::set<std::string>* said) {
    PermissionHint hint;
    hint.ruleFile = installedRule();
    bool covered = true;
    for (const platform::HidrawInterface& hid : platform::listHidrawInterfaces()) {
        // The trailing space keeps names whole: "/dev/hidraw1 " is not found in "/dev/hidraw10 ".
        // A node with several matching interfaces is thus listed once.
        if (hid.path.empty() || !isReceiverInterface(hid.vendorId, hid.productId, hid.collection.usagePage) ||
            hint.nodes.find(hid.node + " ") != std::string::npos)
            continue;
        if (said != nullptr && said->count(hid.node) != 0) continue;
        const int error = platform::hidrawNodeAccessError(hid.node);
        // Nodes that open, or fail for another reason, are left out: the hint is about permission
        // only.
        if (error != EACCES && error != EPERM) continue;
        hint.nodes += hid.node + " ";
        if (said != nullptr) said->insert(hid.node);
        // One node the rule misses makes this false for good, and later nodes are then not looked
        // up.
        covered = covered && !hint.ruleFile.empty() &&
                  ruleCovers(hint.ruleFile, platform::hidrawInterfaceModalias(hid.nodeName));
    }
    if (!hint.nodes.empty()) hint.nodes.pop_back();
    // With no nodes, `covered` is still true from its start value, hence the first test.
    hint.ruleCovers = !hint.nodes.empty() && covered;
    return hint;
}

HintWords hintWords(const PermissionHint& hint) {
    HintWords words{"无权打开 %s", N_("no permission to open %s"), nullptr, nullptr, nullptr, nullptr};
    if (hint.ruleCovers) {
        words.remedyChinese =
            "udev 规则已安装, 但只给本机座席的活动会话, 而这不是那个会话 (远程登录, 或其他用户的会话): "
            "请在本机座席的桌面会话中运行 veltrix, 或以 root 身份运行";
        words.remedyEnglish =
            N_("the udev rule is installed, but it lets only the active session at this machine's seat open "
               "receivers, and this is not that session (a remote login, or another user's): run veltrix from "
               "the desktop session at the seat, or as root");
        return words;
    }
    words.remedyChinese =
        "请安装 udev 规则 (veltrix 软件包带有; 从源码安装: sudo install -m 644 packaging/linux/70-veltrix.rules "
        "/etc/udev/rules.d/ && sudo udevadm control --reload-rules && sudo udevadm trigger), 然后重新插入接收器";
    words.remedyEnglish =
        N_("install the udev rule (the veltrix package has it; from the sources: sudo install -m 644 "
           "packaging/linux/70-veltrix.rules /etc/udev/rules.d/ && sudo udevadm control --reload-rules && sudo "
           "udevadm trigger), then plug the receiver in again");
    // Reached only when the rule does not cover them all, so the note names a file that exists but
    // falls short.
    if (!hint.ruleFile.empty()) {
        words.ruleNoteChinese = " (%s 不包括这个接收器)";
        words.ruleNoteEnglish = N_(" (%s does not cover this receiver)");
    }
    return words;
}
