#include "app/cli/hid_diagnostics.h"

#include <cstdio>
#include <string>

#include "app/cli/json_report.h"
#include "app/cli/user_text.h"
#include "app/permission_hint.h"
#include "platform/posix/hidraw_devices.h"

int printHidInterfaces(bool json) {
    int listed = 0;
    nlohmann::json document = jsonDocument("devices");
    document["devices"] = nlohmann::json::array();
    for (const platform::HidrawInterface& hid : platform::listHidrawInterfaces()) {
        if (hid.path.empty()) {
            tellUser(hid.node + ": 报告描述符无法解析", hid.node + ": report descriptor not understood");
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
    const PermissionHint hint = findUnopenableReceivers(said);
    if (hint.nodes.empty()) return;
    const HintWords words = hintWords(hint);
    std::string chinese = withValue(words.leadChinese, hint.nodes) + ": " + words.remedyChinese;
    std::string english = withValue(words.leadEnglish, hint.nodes) + ": " + words.remedyEnglish;
    if (words.ruleNoteEnglish != nullptr) {
        chinese += withValue(words.ruleNoteChinese, hint.ruleFile);
        english += withValue(words.ruleNoteEnglish, hint.ruleFile);
    }
    tellUser(chinese, english);
}
