// `veltrix`: the clear-pairing procedure on the command line.
//
//   veltrix                          clear the attached receiver's pairing
//   veltrix --all                    clear every attached receiver at once
//   veltrix list                     list the attached receivers
//   veltrix devices                  list every HID interface (diagnostics)
//   veltrix --emulate [options]      the same procedure against an emulated
//                                    receiver on a simulated HID bus
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/cli/clear_command.h"
#include "app/cli/receiver_choice.h"
#include "app/cli/cli_system.h"
#include "app/cli/command_line.h"
#include "app/cli/emulated_machine.h"
#include "app/cli/help_text.h"
#include "app/cli/hid_diagnostics.h"
#include "app/cli/json_report.h"
#include "app/cli/status_command.h"
#include "app/cli/user_text.h"
#include "app/english_texts.h"
#include "app/permission_hint.h"
#include "emulator/emulator_options.h"
#include "veltrix/diagnostics.h"

namespace {

constexpr int EXIT_USAGE = 64;

int listReceivers(bool json) {
    const std::vector<ListedReceiver> receivers = listedReceivers();
    if (json) {
        nlohmann::json document = jsonDocument("list");
        document["receivers"] = nlohmann::json::array();
        for (const ListedReceiver& receiver : receivers) {
            nlohmann::json record = deviceRecord(receiver.path);
            record["nickname"] = receiver.nickname;
            document["receivers"].push_back(record);
        }
        document["exit_status"] = receivers.empty() ? 1 : 0;
        printJson(document);
    } else {
        // Nicknames and paths are ASCII: no conversion for the terminal.
        for (const ListedReceiver& receiver : receivers)
            std::printf("%s\t%s\n", receiver.nickname.c_str(), receiver.path.c_str());
    }
    if (!receivers.empty()) return 0;
    tellUser(outcomeText(ClearOutcome::NotFound), englishOutcomeText(ClearOutcome::NotFound));
    cli_system::hintUnopenableReceivers();
    return 1;
}

int listHidInterfaces(bool json) {
    const int listed = printHidInterfaces(json);
    if (listed > 0) return 0;
    tellUser("没有找到 HID 设备", "no HID device found");
    return 1;
}

// The clear or the status against an emulated receiver on a simulated HID bus.
int emulate(const CommandLine& line) {
    return onEmulatedReceiver(line.settings, [&line] {
        return line.command == CommandLine::Command::Status ? statusCommand("", line.json, false)
                                                            : clearCommand("", line.json, false);
    });
}

// --wait: with no receiver attached (or not the one named with --device),
// waits for one to be plugged in (the device events, no polling loop) for at
// most `seconds` (negative: as long as it takes), then clears. A receiver
// that is attached but may not be opened does not end the wait: the hint says
// why, once for each such node. Ctrl-C ends the wait (status 1) and never a
// clear half done (cli_system::ArrivalWait).
int clearWhenPlugged(const std::string& named, int seconds, bool json) {
    cli_system::ArrivalWait arrivals(seconds);
    std::set<std::string> hinted;
    for (bool said = false; !receiverReady(named); said = true) {
        cli_system::hintUnopenableReceivers(&hinted);
        if (!arrivals.problem().empty()) {
            tellUser("无法等待设备插入: " + arrivals.problem(),
                     "cannot wait for devices to be plugged in: " + arrivals.problem());
            return reportClear(ClearRun{}, json);
        }
        if (!said && named.empty())
            tellUser("等待接收器插入 (Ctrl-C 停止)", "waiting for a receiver to be plugged in (Ctrl-C stops)");
        else if (!said)
            tellUser("等待 " + named + " 插入 (Ctrl-C 停止)", "waiting for " + named + " to be plugged in (Ctrl-C stops)");
        if (!arrivals.await()) {
            if (!named.empty()) {
                const NamedDevice device = resolveNamedDevice(named);
                tellUser("", "--device " + named + ": " + (device.problem.empty() ? "not attached" : device.problem));
            }
            return reportClear(ClearRun{}, json);
        }
    }
    return clearCommand(named, json, true);
}

// Output that could not be written (a full disk, a closed pipe) fails the
// command that was run for its output.
int outputWritten(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || std::fclose(stdout) != 0) {
        const std::string why = std::strerror(errno);
        tellUser("无法写出结果: " + why, "cannot write the output: " + why);
        return 1;
    }
    return status;
}

int usage(const std::string& problem, bool json) {
    tellUser("", problem);
    printForUser(stderr, "(" CLI_PROGRAM_NAME " --help)");
    if (json) {
        nlohmann::json document = jsonDocument("usage");
        document["outcome"] = "wrong_usage";
        document["exit_status"] = EXIT_USAGE;
        document["text"] = problem;
        printJson(document);
    }
    return EXIT_USAGE;
}

int run(const CommandLine& line) {
    if (line.help) {
        cli_system::writeForUser(stdout, helpText());
        return outputWritten(0);
    }
    if (line.version) {
        std::printf(CLI_PROGRAM_NAME " %s\n", VELTRIX_VERSION);
        return outputWritten(0);
    }
    if (line.emulate) return emulate(line);
    switch (line.command) {
        case CommandLine::Command::List:
            return outputWritten(listReceivers(line.json));
        case CommandLine::Command::Devices:
            return outputWritten(listHidInterfaces(line.json));
        case CommandLine::Command::Status:
            return statusCommand(line.device, line.json, true);
        case CommandLine::Command::Clear:
            break;
    }
    if (line.wait) return clearWhenPlugged(line.device, line.waitSeconds, line.json);
    // From here Ctrl-C stops the run between clears, never in one.
    cli_system::takeStopRequests();
    return line.all ? clearAllCommand(line.json) : clearCommand(line.device, line.json, true);
}

}  // namespace

int main(int argc, char** argv) {
    cli_system::prepareProcess();
    if (const char* problem = veltrix_setting_problem())
        tellUser(withValue(SETTING_UNUSABLE_CHINESE, problem), withValue(SETTING_UNUSABLE_ENGLISH, problem));
    CommandLine line;
    const std::string problem = parseCommandLine(argc, argv, &line);
    if (!problem.empty()) {
        bool json = false;
        for (int i = 1; i < argc; ++i) json = json || std::strcmp(argv[i], "--json") == 0;
        return usage(problem, json);
    }
    veltrix_set_trace(line.trace ? 1 : 0);
    return run(line);
}
