#include "app/cli/json_report.h"

#include <strings.h>

#include <cstdio>

#include "platform/posix/hidraw_devices.h"
#include "sdk/session_table.h"

const char* outcomeKey(ClearOutcome outcome) {
    switch (outcome) {
        case ClearOutcome::Cleared:
            return "cleared";
        case ClearOutcome::NotFound:
            return "no_receiver";
        case ClearOutcome::InfoFailed:
            return "info_failed";
        case ClearOutcome::NotReceiver:
            return "not_receiver";
        case ClearOutcome::MouseStillOn:
            return "mouse_on";
        case ClearOutcome::ClearFailed:
            return "clear_refused";
    }
    return "";
}

const char* statusKey(ClearOutcome verdict) {
    return verdict == ClearOutcome::Cleared ? "would_clear" : outcomeKey(verdict);
}

nlohmann::json deviceRecord(const std::string& path) {
    nlohmann::json record = {{"path", path},
                             {"node", nullptr},
                             {"name", nullptr},
                             {"vid", nullptr},
                             {"pid", nullptr},
                             {"usage_page", nullptr},
                             {"usage", nullptr},
                             {"input_report_length", nullptr},
                             {"output_report_length", nullptr},
                             {"feature_report_length", nullptr}};
    uint16_t vid = 0;
    uint16_t pid = 0;
    if (parseVidPid(path.c_str(), &vid, &pid)) {
        record["vid"] = vid;
        record["pid"] = pid;
    }
    platform::HidrawPathParts parts;
    if (!platform::parseHidrawPath(path.c_str(), &parts)) return record;
    for (const platform::HidrawInterface& hid : platform::describeHidrawNode(parts.nodeName)) {
        if (hid.path.empty() || strcasecmp(hid.path.c_str(), path.c_str()) != 0) continue;
        record["node"] = hid.node;
        record["name"] = hid.name;
        record["vid"] = hid.vendorId;
        record["pid"] = hid.productId;
        record["usage_page"] = hid.collection.usagePage;
        record["usage"] = hid.collection.usage;
        record["input_report_length"] = hid.collection.inputLen;
        record["output_report_length"] = hid.collection.outputLen;
        record["feature_report_length"] = hid.collection.featureLen;
    }
    return record;
}

nlohmann::json jsonDocument(const char* command) { return {{"version", 1}, {"command", command}}; }

void printJson(const nlohmann::json& document) {
    // Texts that are not UTF-8 (a device's name) are replaced, never a reason to fail.
    const std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}
