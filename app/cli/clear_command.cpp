#include "app/cli/clear_command.h"

#include <cstdio>
#include <map>
#include <vector>

#include "app/cli/cli_system.h"
#include "app/cli/concurrent_runs.h"
#include "app/cli/console_view.h"
#include "app/cli/json_report.h"
#include "app/cli/user_text.h"

namespace {

// The fields of a clear's outcome in a JSON document or record.
void addOutcome(nlohmann::json& into, const ClearRun& run, const std::string& devicePath) {
    into["outcome"] = outcomeKey(run.outcome);
    into["exit_status"] = exitStatus(run.outcome);
    into["text"] = outcomeText(run.outcome);
    if (run.outcome == ClearOutcome::Cleared) into["success_mark"] = SUCCESS_MARK_TEXT;
    into["device"] = devicePath.empty() ? nlohmann::json(nullptr) : deviceRecord(devicePath);
}

// "8 receivers: cleared 5, mouse_on 1, ..." (in Chinese with the outcomes' texts).
std::string countsLine(const std::vector<ClearRun>& runs, bool english) {
    std::map<int, size_t> counts;
    for (const ClearRun& run : runs) ++counts[exitStatus(run.outcome)];
    std::string line = std::to_string(runs.size()) + (english ? " receivers: " : " 个接收器: ");
    const char* separator = "";
    for (const ClearOutcome outcome : ALL_OUTCOMES) {
        const auto found = counts.find(exitStatus(outcome));
        if (found == counts.end()) continue;
        line += std::string(separator) + (english ? outcomeKey(outcome) : outcomeText(outcome)) + " " +
                std::to_string(found->second);
        separator = ", ";
    }
    return line;
}

}  // namespace

ClearRun clearReceiver(const ReceiverChoice& choice) {
    ClearRun run;
    std::string path;
    if (!choice.path(&path)) {
        run.problem = choice.problem();
        return run;
    }
    ConsoleView view;
    uint32_t hDev = 0;
    veltrix_clear_result result{};
    run.outcome = runClearPairing(view, hDev, path, &result);
    run.path = result.path;
    if (run.outcome == ClearOutcome::NotFound) run.problem = choice.problem();
    return run;
}

int reportClear(const ClearRun& run, bool json) {
    if (!json) {
        printOutcome(run.outcome);
        return exitStatus(run.outcome);
    }
    nlohmann::json document = jsonDocument("clear");
    addOutcome(document, run, run.path);
    printJson(document);
    return exitStatus(run.outcome);
}

int clearCommand(const std::string& device, bool json, bool onThisMachine) {
    const ReceiverChoice choice(device);
    const ClearRun run = clearReceiver(choice);
    if (!run.problem.empty()) tellUser("", run.problem);
    if (choice.choseAmong() >= 2 && !run.path.empty()) {
        const std::string count = std::to_string(choice.choseAmong());
        tellUser(count + " 个接收器, 清除 " + run.path, count + " receivers attached, clearing " + run.path);
    }
    reportClear(run, json);
    // A receiver the user may not open looks like no receiver at all: say why.
    if (onThisMachine && run.outcome != ClearOutcome::Cleared) cli_system::hintUnopenableReceivers();
    return exitStatus(run.outcome);
}

int clearAllCommand(bool json) {
    const std::vector<std::string> receivers = everyReceiverPath();
    if (receivers.size() < 2) return clearCommand("", json, true);
    if (receivers.size() > MAX_CONCURRENT_SESSIONS) {
        const std::string count = std::to_string(receivers.size());
        const std::string width = std::to_string(MAX_CONCURRENT_SESSIONS);
        tellUser(count + " 个接收器, 每次清除 " + width + " 个",
                 count + " receivers: cleared " + width + " at a time");
    }
    std::vector<ClearRun> runs(receivers.size());
    runConcurrently(receivers.size(), [&](size_t i) { runs[i] = clearReceiver(ReceiverChoice(receivers[i], false)); });

    // In the listing's order, whatever order they ended in.
    const ClearRun* deciding = nullptr;
    for (const ClearRun& run : runs)
        if (deciding == nullptr && run.outcome != ClearOutcome::Cleared) deciding = &run;
    const int status = deciding == nullptr ? 0 : exitStatus(deciding->outcome);
    for (const ClearRun& run : runs)
        if (!run.problem.empty()) tellUser("", run.problem);
    if (json) {
        nlohmann::json document = jsonDocument("clear");
        document["receivers"] = nlohmann::json::array();
        for (size_t i = 0; i < runs.size(); ++i) {
            nlohmann::json record;
            addOutcome(record, runs[i], runs[i].path.empty() ? receivers[i] : runs[i].path);
            document["receivers"].push_back(record);
        }
        nlohmann::json counts = nlohmann::json::object();
        for (const ClearRun& run : runs) counts[outcomeKey(run.outcome)] = counts.value(outcomeKey(run.outcome), 0) + 1;
        document["counts"] = counts;
        document["outcome"] = outcomeKey(deciding == nullptr ? ClearOutcome::Cleared : deciding->outcome);
        document["exit_status"] = status;
        document["text"] = outcomeText(deciding == nullptr ? ClearOutcome::Cleared : deciding->outcome);
        printJson(document);
    } else {
        for (size_t i = 0; i < runs.size(); ++i)
            printForUser(stdout, receivers[i] + "\t" + consoleOutcomeLine(runs[i].outcome));
    }
    tellUser(countsLine(runs, false), countsLine(runs, true));
    if (status != 0) cli_system::hintUnopenableReceivers();
    return status;
}
