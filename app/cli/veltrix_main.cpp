// `veltrix`: the clear-pairing procedure on the command line.
//
//   veltrix                          clear the attached receiver's pairing
//   veltrix list                     list the attached receivers
//   veltrix devices                  list every HID interface (diagnostics)
//   veltrix --emulate [options]      the same procedure against an emulated
//                                    receiver on a simulated HID bus
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/clear_pairing.h"
#include "app/cli/cli_device_api.h"
#include "app/cli/command_line.h"
#include "app/cli/console_view.h"
#include "app/cli/hid_diagnostics.h"
#include "app/cli/json_report.h"
#include "app/cli/status_command.h"
#include "app/cli/user_text.h"
#include "app/english_texts.h"
#include "app/permission_hint.h"
#include "common/trace.h"
#include "emulator/emulator_options.h"
#include "emulator/receiver_model.h"
#include "emulator/sim_receiver.h"
#include "platform/platform.h"
#include "platform/posix/terminal_text.h"
#include "platform/sim/sim_platform.h"
#include "sdk/sm4_setting.h"
#include "veltrix/errors.h"
#include "veltrix/monitor.h"

namespace {

constexpr int EXIT_USAGE = 64;

// The help, a line (or two) for each entry: the usage, then its text in the
// user's language (the English under the Chinese outside a Chinese locale).
struct HelpEntry {
    const char* usage;
    const char* chinese;
    const char* english;  // lines after the first are indented as the first
};

const HelpEntry COMMANDS_HELP[] = {
    {"veltrix", "清除所连接的 Tavrin 接收器的配对数据。", "Clear the pairing data of the attached Tavrin receiver."},
    {"veltrix --device PATH",
     "只清除这个接收器 (veltrix list 或 devices 给出的路径, 或 /dev/hidrawN 及指向它的链接); 找不到它就什么也不清除。",
     "Clear exactly this receiver (a path from list or devices, a\n/dev/hidrawN node or a link to one); nothing "
     "else when it is not there."},
    {"veltrix --wait[=SECONDS]", "没有接收器时等它插入, 然后清除 (Ctrl-C 停止); 与 --device 同用时等那一个。",
     "With no receiver attached, wait for one to be plugged in (at\nmost SECONDS), then clear it; with --device, "
     "wait for that one.\nCtrl-C stops the wait."},
    {"veltrix status", "查看接收器能否清除, 不做任何改变 (与 --device 同用时只看那一个)。",
     "Look at the receiver(s) without changing anything: is it a\nreceiver, does a paired mouse answer, would a "
     "clear go ahead."},
    {"veltrix list", "列出所连接的接收器 (每行: 昵称, 制表符, 设备名)。",
     "List the attached receivers (one a line: nickname, a tab, device name)."},
    {"veltrix devices", "列出所有 HID 接口 (每行: 路径 VID:PID 用途页:用途 输入 输出 特征报告长度 节点)。",
     "List every HID interface, tab-separated: path, VID:PID,\nusage page:usage, input/output/feature report "
     "lengths, node."},
    {"veltrix --emulate [OPTIONS]", "对模拟的接收器执行同样的步骤 (完整的协议栈, 模拟的 HID 总线)。",
     "Run the same procedure against an emulated receiver on a\nsimulated HID bus, through the whole real stack."},
    {"--json", "在标准输出给出一个 JSON 文档 (清除, status, list, devices)。",
     "One JSON document on standard output (clear, status, list, devices)."},
    {"--trace", "在标准错误输出报告和帧的跟踪。", "Trace reports and frames on standard error."},
    {"veltrix --help", "显示本帮助。", "Show this help."},
    {"veltrix --version", "显示版本。", "Show the version."},
};

const HelpEntry SETTINGS_HELP[] = {
    {"VELTRIX_SM4_KEY, VELTRIX_SM4_IV", "接收器的 SM4 密钥和初始向量 (各 32 个十六进制数字)。",
     "SM4 key and IV of the receivers, 32 hex digits each."},
    {"VELTRIX_TEST_CONFIG", "串口测试配置文件 (默认 /etc/veltrix/dunmarcommtest.ini)。",
     "Serial test configuration file (default /etc/veltrix/dunmarcommtest.ini)."},
    {"VELTRIX_SERIAL_MAP", "串口映射目录 (默认 /dev/veltrix)。", "Serial device map directory (default /dev/veltrix)."},
    {"wystFile.ini", "(当前目录) 接收器的 VID/PID。", "(in the current directory) the receivers' identifiers."},
};

std::string helpEntries(const HelpEntry* entries, size_t count) {
    constexpr size_t COLUMN = 30;
    const bool chineseAlone = usersLanguageIsChinese();
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        const HelpEntry& e = entries[i];
        std::string usage = std::string("  ") + e.usage;
        // A usage too long for its column has its text on the next line.
        usage += usage.size() < COLUMN ? std::string(COLUMN - usage.size(), ' ') : "\n" + std::string(COLUMN, ' ');
        text += usage + e.chinese + "\n";
        if (chineseAlone) continue;
        std::string english = e.english;
        for (size_t at = 0; at != std::string::npos;) {
            const size_t end = english.find('\n', at);
            text += std::string(COLUMN, ' ') + english.substr(at, end == std::string::npos ? end : end - at) + "\n";
            at = end == std::string::npos ? end : end + 1;
        }
    }
    return text;
}

std::string helpText() {
    const auto heading = [](const char* chinese, const char* english) {
        return inUsersLanguage(chinese, english) + ":\n";
    };
    std::string text = heading("用法", "Usage") + helpEntries(COMMANDS_HELP, std::size(COMMANDS_HELP)) + "\n" +
                       inUsersLanguage("清除前请关闭配对鼠标。", "Switch the paired mouse off first.") + "\n\n" +
                       heading("退出状态", "Exit status");
    for (ClearOutcome outcome : {ClearOutcome::Cleared, ClearOutcome::NotFound, ClearOutcome::InfoFailed,
                                 ClearOutcome::NotReceiver, ClearOutcome::MouseStillOn, ClearOutcome::ClearFailed})
        text += "  " + std::to_string(exitStatus(outcome)) + "  " + consoleOutcomeLine(outcome) + "\n";
    text += " 64  " + inUsersLanguage("用法错误", "wrong usage") + "\n" + "  status: " +
            inUsersLanguage("清除在此刻会返回的状态 (0: 可以清除)。", "what a clear would return now (0: it would clear).") +
            "\n  list, devices: " +
            inUsersLanguage("列出了什么为 0, 什么也没有 (或无法写出) 为 1。",
                            "0 when something is listed, 1 when nothing is (or the output cannot be written).") +
            "\n\n" + heading("模拟选项 (与 --emulate 同用)", "Emulator options (with --emulate)") +
            emu::EMULATOR_OPTIONS_HELP + "\n" + heading("设置 (环境变量)", "Settings (environment)") +
            helpEntries(SETTINGS_HELP, std::size(SETTINGS_HELP));
    return text;
}

// An outcome printed, or given as one JSON document.
int report(const CliDeviceApi& api, const ConsoleView& view, ClearOutcome outcome, bool json) {
    VELTRIX_TRACE("outcome: %s", outcomeKey(outcome));
    if (!json) {
        view.print(outcome);
        return exitStatus(outcome);
    }
    nlohmann::json document = jsonDocument("clear");
    document["outcome"] = outcomeKey(outcome);
    document["exit_status"] = exitStatus(outcome);
    document["text"] = outcomeText(outcome);
    if (outcome == ClearOutcome::Cleared) document["success_mark"] = SUCCESS_MARK_TEXT;
    document["device"] = api.openedPath().empty() ? nlohmann::json(nullptr) : deviceRecord(api.openedPath());
    printJson(document);
    return exitStatus(outcome);
}

int clearPairing(CliDeviceApi& api, bool onThisMachine, bool json) {
    ConsoleView view;
    uint32_t hDev = 0;
    const ClearOutcome outcome = runClearPairing(api, view, hDev);
    report(api, view, outcome, json);
    // A receiver the user may not open looks like no receiver at all: say why.
    if (onThisMachine && outcome != ClearOutcome::Cleared) hintUnopenableReceivers();
    return exitStatus(outcome);
}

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
    hintUnopenableReceivers();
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
    emu::ReceiverModel receiver(line.settings);
    emu::SimReceiver firmware(receiver, 65);
    platform::sim::SimPlatform machine;
    platform::sim::SimInterface hid;
    hid.path = platform::sim::hidPath(0x2541, 0x2547, 0, "7&1a2b3c4d&0&0000");
    hid.attributes = platform::HidAttributes{0x2541, 0x2547, 0x0100};
    hid.caps = platform::HidCaps{65, 65};
    hid.device = &firmware;
    machine.addInterface(hid);
    platform::setPlatform(&machine);
    CliDeviceApi api("");
    const int status = line.command == CommandLine::Command::Status ? statusCommand("", line.json, false)
                                                                    : clearPairing(api, false, line.json);
    platform::setPlatform(nullptr);
    return status;
}

// Waits for a receiver's interface to arrive or to be found unopenable (the
// caller looks again either way), until `seconds` from `started` have passed
// (negative: no limit) or `stopFd` is readable. False when it gave up.
bool awaitReceiverEvent(veltrix_monitor* monitor, int stopFd, int seconds,
                        std::chrono::steady_clock::time_point started) {
    for (;;) {
        veltrix_event event{};
        while (veltrix_monitor_next(monitor, &event, 0) == 1)
            if (event.kind != VELTRIX_LEFT) return true;
        int leftMs = -1;
        if (seconds >= 0) {
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            leftMs = static_cast<int>(std::max<int64_t>(0, int64_t{seconds} * 1000 - spent.count()));
            if (leftMs == 0) return false;
        }
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {veltrix_monitor_fd(monitor), POLLIN, 0}};
        const int ready = poll(fds, 2, leftMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (fds[0].revents & POLLIN) != 0) return false;
    }
}

// A descriptor that becomes readable when one of `stop` (blocked by the
// caller) arrives. Where signalfd is refused (a seccomp filter), a pipe that
// handlers write to, the signals unblocked for them: either way Ctrl-C ends
// the wait, and a clear that has begun still runs to its end.
int stopDescriptor(const sigset_t& stop) {
    const int fd = signalfd(-1, &stop, SFD_CLOEXEC);
    if (fd >= 0) return fd;
    static int stopPipe[2] = {-1, -1};
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction onStop {};
        onStop.sa_handler = [](int) {
            const char byte = 0;
            if (write(stopPipe[1], &byte, 1) < 0) return;  // full: one is enough
        };
        sigaction(SIGINT, &onStop, nullptr);
        sigaction(SIGTERM, &onStop, nullptr);
    }
    // Without the pipe either, the signals' own action ends us.
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    return stopPipe[0];
}

// --wait: with no receiver attached (or not the one named with --device),
// waits for one to be plugged in (the device events, no polling loop) for at
// most `seconds` (negative: as long as it takes), then clears. A receiver
// that is attached but may not be opened does not end the wait: the hint says
// why, once for each such node. SIGINT and SIGTERM stay blocked all along, so
// Ctrl-C ends the wait (status 1) and never a clear half done.
int clearWhenPlugged(CliDeviceApi& api, const std::string& named, int seconds, bool json) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    const int stopFd = stopDescriptor(stop);
    // Listening before the first look, so nothing plugged in is missed.
    veltrix_monitor* const monitor = veltrix_monitor_open(0);
    const std::string whyNoMonitor = monitor == nullptr ? veltrix_last_error() : "";
    const auto started = std::chrono::steady_clock::now();
    std::set<std::string> hinted;
    for (bool said = false; named.empty() ? listedReceivers().empty() : !namedDeviceReady(named); said = true) {
        hintUnopenableReceivers(&hinted);
        if (monitor == nullptr) {
            tellUser("无法等待设备插入: " + whyNoMonitor, "cannot wait for devices to be plugged in: " + whyNoMonitor);
            return report(api, ConsoleView(), ClearOutcome::NotFound, json);
        }
        if (!said && named.empty())
            tellUser("等待接收器插入 (Ctrl-C 停止)", "waiting for a receiver to be plugged in (Ctrl-C stops)");
        else if (!said)
            tellUser("等待 " + named + " 插入 (Ctrl-C 停止)", "waiting for " + named + " to be plugged in (Ctrl-C stops)");
        if (!awaitReceiverEvent(monitor, stopFd, seconds, started)) {
            veltrix_monitor_close(monitor);
            if (!named.empty()) {
                const NamedDevice device = resolveNamedDevice(named);
                tellUser("", "--device " + named + ": " + (device.problem.empty() ? "not attached" : device.problem));
            }
            return report(api, ConsoleView(), ClearOutcome::NotFound, json);
        }
    }
    veltrix_monitor_close(monitor);
    return clearPairing(api, true, json);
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

// Descriptors 0, 1 and 2 left closed by whoever started us would be handed
// out by the next opens: a receiver's node opened as descriptor 2 would get
// our messages as output reports. /dev/null stands in for them.
void keepStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", O_RDWR) != fd) std::_Exit(1);
}

int usage(const std::string& problem, bool json) {
    tellUser("", problem);
    printForUser(stderr, "(veltrix --help)");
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
        std::fputs(platform::inTerminalCharset(helpText()).c_str(), stdout);
        return outputWritten(0);
    }
    if (line.version) {
        std::printf("veltrix %s\n", VELTRIX_VERSION);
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
    CliDeviceApi api(line.device);
    return line.wait ? clearWhenPlugged(api, line.device, line.waitSeconds, line.json)
                     : clearPairing(api, true, line.json);
}

}  // namespace

int main(int argc, char** argv) {
    keepStandardDescriptors();
    // A reader that went away costs us our output, not the outcome's status.
    signal(SIGPIPE, SIG_IGN);
    if (const char* problem = sm4Setting().problem)
        tellUser(withValue(SETTING_UNUSABLE_CHINESE, problem), withValue(SETTING_UNUSABLE_ENGLISH, problem));
    CommandLine line;
    const std::string problem = parseCommandLine(argc, argv, &line);
    if (!problem.empty()) {
        bool json = false;
        for (int i = 1; i < argc; ++i) json = json || std::strcmp(argv[i], "--json") == 0;
        return usage(problem, json);
    }
    veltrix::setTrace(line.trace);
    const int status = run(line);
    VELTRIX_TRACE("exit status %d", status);
    return status;
}
