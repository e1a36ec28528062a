#include "app/cli/status_command.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/cli/cli_device_api.h"
#include "app/cli/console_view.h"
#include "app/cli/json_report.h"
#include "app/pairing_status.h"
#include "platform/posix/terminal_text.h"
#include "veltrix/dev_name_entry.h"
#include "veltrix/port_api.h"

namespace {

struct Look {
    std::string path;  // of the session opened; "" when none was
    PairingStatus status;
};

Look look(const std::string& name) {
    CliDeviceApi api(name);
    Look result{"", lookAtReceiver(api)};
    result.path = api.openedPath();
    return result;
}

std::string hex(const uint8_t* bytes, size_t len) {
    std::string out;
    char two[4];
    for (size_t i = 0; i < len; ++i) {
        std::snprintf(two, sizeof two, i == 0 ? "%02x" : " %02x", bytes[i]);
        out += two;
    }
    return out;
}

// As the outcome lines are: Chinese alone in a Chinese locale, else Chinese and English.
std::string bilingual(bool chinese, const char* zh, const char* en) {
    return chinese ? std::string(zh) : std::string(zh) + " / " + en;
}

// One item a line.
void item(bool chinese, const char* zh, const char* en, const std::string& value) {
    std::printf("%s\n", platform::inTerminalCharset(bilingual(chinese, zh, en) + ": " + value).c_str());
}

void printBlock(const Look& l, bool chinese) {
    const PairingStatus& s = l.status;
    item(chinese, "路径", "path", l.path);
    const nlohmann::json record = deviceRecord(l.path);
    if (record["vid"].is_number()) {
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x:%04x", record["vid"].get<unsigned>(), record["pid"].get<unsigned>());
        item(chinese, "设备", "device", ids);
    }
    if (!s.infoRead) {
        item(chinese, "接收器", "receiver", bilingual(chinese, "未知", "unknown"));
    } else {
        item(chinese, "接收器", "receiver",
             bilingual(chinese, s.info[0] == 0 ? "是" : "否", s.info[0] == 0 ? "yes" : "no") + " (" +
                 bilingual(chinese, "设备信息", "device information") + " " + hex(s.info, sizeof s.info) + ")");
    }
    item(chinese, "配对鼠标", "paired mouse",
         !s.mouseAsked     ? bilingual(chinese, "未询问", "not asked")
         : s.mouseAnswered ? bilingual(chinese, "已应答", "answered")
                           : bilingual(chinese, "未应答", "did not answer"));
    item(chinese, "结论", "verdict",
         s.verdict == ClearOutcome::Cleared ? bilingual(chinese, "可以清除", "a clear would go ahead")
                                            : bilingual(chinese, "清除会被拒绝", "a clear would be refused") + ": " +
                                                  consoleOutcomeLine(s.verdict, chinese));
}

nlohmann::json jsonBlock(const Look& l) {
    const PairingStatus& s = l.status;
    nlohmann::json block = deviceRecord(l.path);
    block["receiver"] = s.infoRead ? nlohmann::json(s.info[0] == 0) : nlohmann::json(nullptr);
    block["device_information"] = s.infoRead ? nlohmann::json(hex(s.info, sizeof s.info)) : nlohmann::json(nullptr);
    block["mouse_answered"] = s.mouseAsked ? nlohmann::json(s.mouseAnswered) : nlohmann::json(nullptr);
    block["outcome"] = statusKey(s.verdict);
    block["exit_status"] = exitStatus(s.verdict);
    block["text"] =
        s.verdict == ClearOutcome::Cleared ? nlohmann::json(nullptr) : nlohmann::json(outcomeText(s.verdict));
    return block;
}

}  // namespace

int statusCommand(const std::string& device, bool json) {
    // The receiver named, else every listed receiver by its path; with none
    // listed, the clear's own search (which finds none, or one the listing
    // could not name).
    std::vector<std::string> names;
    if (device.empty()) {
        devNameEntry list[DEV_NAME_LIST_MAX];
        std::memset(list, 0, sizeof list);
        uint16_t pid = 0;
        const int count = PORT_GetusbPortDevNameA(0, reinterpret_cast<char*>(list), 1, &pid);
        for (int i = 0; i < count; ++i) names.emplace_back(list[i].devName);
    }
    if (names.empty()) names.push_back(device);

    std::vector<Look> looks;
    for (const std::string& name : names) looks.push_back(look(name));
    // The first receiver a clear would refuse decides; all must be clearable for 0.
    const Look* deciding = &looks[0];
    for (const Look& l : looks) {
        if (l.status.verdict == ClearOutcome::Cleared) continue;
        deciding = &l;
        break;
    }
    const int status = exitStatus(deciding->status.verdict);
    const bool none = looks[0].path.empty() && looks[0].status.verdict == ClearOutcome::NotFound;
    if (json) {
        nlohmann::json document = jsonDocument("status");
        document["receivers"] = nlohmann::json::array();
        if (!none)
            for (const Look& l : looks) document["receivers"].push_back(jsonBlock(l));
        document["outcome"] = statusKey(deciding->status.verdict);
        document["exit_status"] = status;
        if (none) document["text"] = outcomeText(ClearOutcome::NotFound);
        printJson(document);
        return status;
    }
    if (none) {
        ConsoleView().print(ClearOutcome::NotFound);
        return status;
    }
    const bool chinese = platform::chineseMessages();
    for (size_t i = 0; i < looks.size(); ++i) {
        if (i > 0) std::printf("\n");
        printBlock(looks[i], chinese);
    }
    return status;
}
