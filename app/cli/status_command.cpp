#include "app/cli/status_command.h"

#include <cstdio>
#include <vector>

#include "app/cli/receiver_choice.h"
#include "app/cli/cli_system.h"
#include "app/cli/concurrent_runs.h"
#include "app/cli/console_view.h"
#include "app/cli/hid_diagnostics.h"
#include "app/cli/json_report.h"
#include "app/cli/user_text.h"

namespace {

struct Look {
    std::string path;  // of the session opened, else of the receiver asked for; "" for the search
    veltrix_pairing_status status{};
    std::string problem;  // why it did not open, when known
    ClearOutcome verdict() const { return static_cast<ClearOutcome>(status.verdict); }
};

// `name`: a listed path (`listed`), what --device gave, or "" for the clear's
// own search. Runs on any thread.
Look look(const std::string& name, bool listed) {
    const ReceiverChoice choice(name, !listed);
    Look result;
    std::string path;
    result.status.verdict = VELTRIX_NO_RECEIVER;
    if (choice.path(&path)) veltrix_get_pairing_status(path.c_str(), &result.status);
    result.path = result.status.path;
    if (result.verdict() == ClearOutcome::NotFound) result.problem = choice.problem();
    // One that did not open is still named as it was asked for.
    if (result.path.empty() && !name.empty()) result.path = resolveNamedDevice(name).path;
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

// One item a line.
void item(const char* chinese, const char* english, const std::string& value) {
    printForUser(stdout, inUsersLanguage(chinese, english) + ": " + value);
}

void printBlock(const Look& l) {
    const veltrix_pairing_status& s = l.status;
    item("路径", "path", l.path);
    const nlohmann::json record = deviceRecord(l.path);
    if (record["vid"].is_number()) {
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x:%04x", record["vid"].get<unsigned>(), record["pid"].get<unsigned>());
        item("设备", "device", ids);
    }
    if (s.info_read == 0) {
        item("接收器", "receiver", inUsersLanguage("未知", "unknown"));
    } else {
        item("接收器", "receiver",
             inUsersLanguage(s.info[0] == 0 ? "是" : "否", s.info[0] == 0 ? "yes" : "no") + " (" +
                 inUsersLanguage("设备信息", "device information") + " " + hex(s.info, sizeof s.info) + ")");
    }
    item("配对鼠标", "paired mouse",
         s.mouse_asked == 0      ? inUsersLanguage("未询问", "not asked")
         : s.mouse_answered != 0 ? inUsersLanguage("已应答", "answered")
                                 : inUsersLanguage("未应答", "did not answer"));
    item("结论", "verdict",
         l.verdict() == ClearOutcome::Cleared
             ? inUsersLanguage("可以清除", "a clear would go ahead")
             : inUsersLanguage("清除会被拒绝", "a clear would be refused") + ": " + consoleOutcomeLine(l.verdict()));
}

// The system's text of what a clear would end in; null when it would go
// ahead (a look has no text of its own for that).
nlohmann::json verdictText(ClearOutcome verdict) {
    return verdict == ClearOutcome::Cleared ? nlohmann::json(nullptr) : nlohmann::json(outcomeText(verdict));
}

nlohmann::json jsonBlock(const Look& l) {
    const veltrix_pairing_status& s = l.status;
    nlohmann::json block = deviceRecord(l.path);
    block["receiver"] = s.info_read != 0 ? nlohmann::json(s.info[0] == 0) : nlohmann::json(nullptr);
    block["device_information"] =
        s.info_read != 0 ? nlohmann::json(hex(s.info, sizeof s.info)) : nlohmann::json(nullptr);
    block["mouse_answered"] = s.mouse_asked != 0 ? nlohmann::json(s.mouse_answered != 0) : nlohmann::json(nullptr);
    block["outcome"] = statusKey(l.verdict());
    block["exit_status"] = exitStatus(l.verdict());
    block["text"] = verdictText(l.verdict());
    return block;
}

}  // namespace

int statusCommand(const std::string& device, bool json, bool onThisMachine) {
    // The receiver named, else every receiver attached; with none, the
    // clear's own search (which finds none, or one only the working
    // configuration names).
    std::vector<ReceiverToReach> receivers;
    if (device.empty()) receivers = everyReceiver();
    const bool listed = !receivers.empty();
    if (!listed) receivers.push_back({device, device});

    // Each receiver in a session of its own, all at once.
    std::vector<Look> looks(receivers.size());
    runConcurrently(receivers.size(), [&](size_t i) {
        looks[i] = look(receivers[i].path, listed);
        if (listed && looks[i].path.empty()) looks[i].path = receivers[i].label;
    });
    for (const Look& l : looks)
        if (!l.problem.empty()) tellUser("", l.problem);
    // The first receiver a clear would refuse decides; all must be clearable for 0.
    const Look* deciding = &looks[0];
    for (const Look& l : looks) {
        if (l.verdict() == ClearOutcome::Cleared) continue;
        deciding = &l;
        break;
    }
    const int status = exitStatus(deciding->verdict());
    // Nothing to show a block of: the search found no receiver at all. A
    // listed receiver that would not open has a block of its own.
    const bool none = !listed && looks[0].path.empty() && looks[0].verdict() == ClearOutcome::NotFound;
    if (json) {
        nlohmann::json document = jsonDocument("status");
        document["receivers"] = nlohmann::json::array();
        if (!none)
            for (const Look& l : looks) document["receivers"].push_back(jsonBlock(l));
        document["outcome"] = statusKey(deciding->verdict());
        document["exit_status"] = status;
        document["text"] = verdictText(deciding->verdict());
        printJson(document);
    } else if (none) {
        printOutcome(ClearOutcome::NotFound);
    } else {
        for (size_t i = 0; i < looks.size(); ++i) {
            if (i > 0) std::printf("\n");
            printBlock(looks[i]);
        }
    }
    // As after a clear: a receiver this user may not open looks like none.
    if (onThisMachine && status != 0) cli_system::hintUnopenableReceivers();
    return status;
}
