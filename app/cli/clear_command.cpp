/*
 * Carries out the clear for one receiver or for all of them and reports it as text or JSON. Both
 * commands go through clearReceiver, which uses a view that prints nothing and packs what happened
 * into a ClearRun; outcomes are printed once the runs are over. A stop request is looked at before
 * a clear starts, not during one, and receivers skipped for it are marked as not started. The exit
 * status comes from the outcomes, or from the stop when it kept a receiver from being reached.
 */
#include "app/cli/clear_command.h"

#include <cstdio>
#include <map>
#include <vector>

#include "app/cli/cli_system.h"
#include "app/cli/concurrent_runs.h"
#include "app/cli/console_view.h"
#include "app/cli/hid_diagnostics.h"
#include "app/cli/json_report.h"
#include "app/cli/user_text.h"
#include "common/trace.h"
#include "port/receiver_interfaces.h"

namespace {

// A receiver a stop kept the run from reaching.
const char* const NOT_STARTED_CHINESE = "未开始 (已中断)";
const char* const NOT_STARTED_ENGLISH = "not started (interrupted)";
const char* const NOT_STARTED_KEY = "not_started";

// The fields of a clear's outcome in a JSON document or record.
void addOutcome(nlohmann::json& into, const ClearRun& run, const std::string& devicePath) {
    // A skipped receiver gets a null status, since no clear ran to produce one; readers can tell
    // it from a failure by that.
    if (!run.started) {
        into["outcome"] = NOT_STARTED_KEY;
        into["exit_status"] = nullptr;
        into["text"] = NOT_STARTED_CHINESE;
    } else {
        into["outcome"] = outcomeKey(run.outcome);
        into["exit_status"] = exitStatus(run.outcome);
        into["text"] = outcomeText(run.outcome);
        if (run.outcome == ClearOutcome::Cleared) into["success_mark"] = SUCCESS_MARK_TEXT;
    }
    // The key is present even without a path, as null.
    into["device"] = devicePath.empty() ? nlohmann::json(nullptr) : deviceRecord(devicePath);
}

// "8 receivers: cleared 5, mouse_on 1, ..." (in Chinese with the outcomes'
// texts); "0 receivers" when there is none.
std::string countsLine(const std::vector<ClearRun>& runs, bool english) {
    // Counting by exit status works because each outcome has its own; walking ALL_OUTCOMES below
    // then fixes the order, whatever order the runs came in. Runs of cleared, mouse_on, cleared
    // give "3 receivers: cleared 2, mouse_on 1".
    std::map<int, size_t> counts;
    size_t notStarted = 0;
    for (const ClearRun& run : runs) {
        if (run.started)
            ++counts[exitStatus(run.outcome)];
        else
            ++notStarted;
    }
    std::string line = std::to_string(runs.size()) + (english ? " receivers" : " 个接收器");
    const char* separator = ": ";
    const auto add = [&](const std::string& what, size_t count) {
        line += separator + what + " " + std::to_string(count);
        separator = ", ";
    };
    for (const ClearOutcome outcome : ALL_OUTCOMES) {
        const auto found = counts.find(exitStatus(outcome));
        if (found != counts.end()) add(english ? outcomeKey(outcome) : outcomeText(outcome), found->second);
    }
    if (notStarted > 0) add(english ? NOT_STARTED_KEY : NOT_STARTED_CHINESE, notStarted);
    return line;
}

// "Veltrix Receiver (/dev/hidraw3)": the receiver as the user can find it.
std::string receiverName(const std::string& path) {
    const std::vector<veltrix_hid_interface> interfaces = hidInterfacesNow();
    const veltrix_hid_interface* hid = findHidInterface(interfaces, path);
    // A receiver unplugged since the clear is no longer listed, so its path has to do.
    if (hid == nullptr) return path;
    const std::string where = hid->node[0] != '\0' ? hid->node : path;
    return hid->name[0] != '\0' ? std::string(hid->name) + " (" + where + ")" : where;
}

}  // namespace

// Builds its own view, handle and result on each call, so concurrent calls share none of them.
// ConsoleView ignores what it is told, which leaves the reporting to the caller.
ClearRun clearReceiver(const ReceiverChoice& choice) {
    ClearRun run;
    std::string path;
    // An unresolved choice keeps the defaults: started stays true and the outcome NotFound, so it
    // counts as a missing receiver and not as one skipped by a stop.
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
    } else {
        nlohmann::json document = jsonDocument("clear");
        addOutcome(document, run, run.path);
        printJson(document);
    }
    VELTRIX_TRACE("exit status %d", exitStatus(run.outcome));
    return exitStatus(run.outcome);
}

int clearCommand(const std::string& device, bool json, bool onThisMachine) {
    // Counted before the clear, and only when no device was named; with a name the 0 keeps the
    // note about several receivers from appearing.
    const size_t attached = device.empty() ? attachedReceiverInterfaces().size() : 0;
    const ReceiverChoice choice(device);
    // A stop that came before the clear began: nothing was sent.
    if (cli_system::stopStatus() != 0) {
        tellUser(NOT_STARTED_CHINESE, NOT_STARTED_ENGLISH);
        if (json) {
            ClearRun left;
            left.started = false;
            nlohmann::json document = jsonDocument("clear");
            addOutcome(document, left, "");
            // Replaces the null that addOutcome wrote: the run as a whole does have a status, 130
            // after Ctrl-C for instance.
            document["exit_status"] = cli_system::stopStatus();
            printJson(document);
        }
        VELTRIX_TRACE("exit status %d", cli_system::stopStatus());
        return cli_system::stopStatus();
    }
    const ClearRun run = clearReceiver(choice);
    if (!run.problem.empty()) tellUser("", run.problem);
    // An empty path means nothing was opened, so there is no pick to announce.
    if (attached >= 2 && !run.path.empty()) {
        const std::string count = std::to_string(attached);
        const std::string who = receiverName(run.path);
        tellUser(count + " 个接收器已连接, 选了 " + who + " (--device 选择另一个, --all 清除全部)",
                 count + " receivers attached: this run took " + who +
                     " (--device chooses another, --all clears every one)");
    }
    reportClear(run, json);
    // A receiver the user may not open looks like no receiver at all: say why.
    if (onThisMachine && run.outcome != ClearOutcome::Cleared) cli_system::hintUnopenableReceivers();
    return exitStatus(run.outcome);
}

int clearAllCommand(bool json) {
    const std::vector<ReceiverToReach> receivers = everyReceiver();
    if (receivers.size() > MAX_CONCURRENT_SESSIONS) {
        const std::string count = std::to_string(receivers.size());
        const std::string width = std::to_string(MAX_CONCURRENT_SESSIONS);
        tellUser(count + " 个接收器, 每次清除 " + width + " 个",
                 count + " receivers: cleared " + width + " at a time");
    }
    // Sized before the threads start, so no element moves; each job writes only its own index and
    // needs no lock.
    std::vector<ClearRun> runs(receivers.size());
    runConcurrently(receivers.size(), [&](size_t i) {
        // After a stop no clear starts; one under way is never cut short.
        if (cli_system::stopStatus() != 0) {
            runs[i].started = false;
            return;
        }
        runs[i] = clearReceiver(ReceiverChoice(receivers[i].path, false));
    });

    // In the system's order, whatever order they ended in.
    const ClearRun* deciding = nullptr;
    bool anyLeft = false;
    // Picks the first started run that failed. With cleared, mouse_on and a refusal in that order,
    // mouse_on decides.
    for (const ClearRun& run : runs) {
        anyLeft = anyLeft || !run.started;
        if (deciding == nullptr && run.started && run.outcome != ClearOutcome::Cleared) deciding = &run;
    }
    // With no failed run, an empty list still counts as NotFound, so having nothing to clear is
    // not reported as success.
    const ClearOutcome decidingOutcome =
        deciding != nullptr ? deciding->outcome : runs.empty() ? ClearOutcome::NotFound : ClearOutcome::Cleared;
    // A skipped receiver outweighs the outcomes: the stop's status is used even if every clear
    // that ran succeeded.
    const int status = anyLeft ? cli_system::stopStatus() : exitStatus(decidingOutcome);
    for (const ClearRun& run : runs)
        if (!run.problem.empty()) tellUser("", run.problem);
    // Runs that opened nothing or never started have no path, so the listing's label stands in.
    const auto label = [&](size_t i) { return runs[i].path.empty() ? receivers[i].label : runs[i].path; };
    if (json) {
        nlohmann::json document = jsonDocument("clear");
        document["receivers"] = nlohmann::json::array();
        for (size_t i = 0; i < runs.size(); ++i) {
            nlohmann::json record;
            addOutcome(record, runs[i], label(i));
            document["receivers"].push_back(record);
        }
        nlohmann::json counts = nlohmann::json::object();
        for (const ClearRun& run : runs) {
            const char* key = run.started ? outcomeKey(run.outcome) : NOT_STARTED_KEY;
            // A key not seen yet reads as 0, so its first run sets it to 1.
            counts[key] = counts.value(key, 0) + 1;
        }
        document["counts"] = counts;
        if (anyLeft) {
            document["outcome"] = "interrupted";
            document["text"] = "已中断, 有接收器未清除";
        } else {
            document["outcome"] = outcomeKey(decidingOutcome);
            document["text"] = outcomeText(decidingOutcome);
        }
        document["exit_status"] = status;
        printJson(document);
    } else {
        for (size_t i = 0; i < runs.size(); ++i)
            printForUser(stdout, label(i) + "\t" +
                                     (runs[i].started ? consoleOutcomeLine(runs[i].outcome)
                                                      : inUsersLanguage(NOT_STARTED_CHINESE, NOT_STARTED_ENGLISH)));
    }
    tellUser(countsLine(runs, false), countsLine(runs, true));
    if (status != 0) cli_system::hintUnopenableReceivers();
    VELTRIX_TRACE("exit status %d", status);
    return status;
}
