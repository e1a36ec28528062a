/*
 * Assembles the whole help as one string and prints nothing itself. Two tables hold the commands
 * and the settings, and one formatter lays both out in two columns. The exit status section is
 * built from the same functions that give a command its status and its outcome line, so those
 * numbers and texts are not repeated here. Platform differences are settled at compile time, in
 * the tables.
 */
#include "app/cli/help_text.h"

#include <iterator>

#include "app/cli/console_view.h"
#include "app/cli/user_text.h"
#include "emulator/emulator_options.h"

namespace {

// The help, a line (or two) for each entry: the usage, then its text in the
// user's language (the English under the Chinese outside a Chinese locale).
struct HelpEntry {
    // Keep this ASCII: the column is filled by counting bytes, so a multi-byte character would
    // shift the text after it.
    const char* usage;
    const char* chinese;
    const char* english;  // lines after the first are indented as the first
};

// An entry whose wording depends on the system is present once in each branch of the #ifdef, so a
// change to such an option has to be made in both.
const HelpEntry COMMANDS_HELP[] = {
    {"veltrix", "清除所连接的 Tavrin 接收器的配对数据。", "Clear the pairing data of the attached Tavrin receiver."},
#ifdef _WIN32
    {"veltrix --device PATH", "只清除这个接收器 (list 或 devices 给出的路径); 找不到它就什么也不清除。",
     "Clear exactly this receiver (a path from list or devices);\nnothing else when it is not there."},
#else
    {"veltrix --device PATH",
     "只清除这个接收器 (veltrix list 或 devices 给出的路径, 或 /dev/hidrawN 及指向它的链接); 找不到它就什么也不清除。",
     "Clear exactly this receiver (a path from list or devices, a\n/dev/hidrawN node or a link to one); nothing "
     "else when it is not there."},
#endif
    {"veltrix --all", "同时清除所有连接的接收器 (每行: 路径, 制表符, 结果); 状态为第一个未清除的接收器的。",
     "Clear every attached receiver at once (one a line: path, a tab,\nthe outcome); the status is the first "
     "that did not clear."},
    {"veltrix --wait[=SECONDS]", "没有接收器时等它插入, 然后清除 (Ctrl-C 停止); 与 --device 同用时等那一个。",
     "With no receiver attached, wait for one to be plugged in (at\nmost SECONDS), then clear it; with --device, "
     "wait for that one.\nCtrl-C stops the wait."},
    {"veltrix status", "查看接收器能否清除, 不做任何改变 (所有接收器同时; 与 --device 同用时只看那一个)。",
     "Look at the receiver(s) without changing anything: is it a\nreceiver, does a paired mouse answer, would a "
     "clear go ahead."},
    {"veltrix list", "列出所连接的接收器 (每行: 昵称, 制表符, 设备名)。",
     "List the attached receivers (one a line: nickname, a tab, device name)."},
#ifdef _WIN32
    {"veltrix devices", "列出所有 HID 接口 (每行: 路径 VID:PID 用途页:用途 输入 输出 特征报告长度)。",
     "List every HID interface, tab-separated: path, VID:PID,\nusage page:usage, input/output/feature report "
     "lengths."},
#else
    {"veltrix devices", "列出所有 HID 接口 (每行: 路径 VID:PID 用途页:用途 输入 输出 特征报告长度 节点)。",
     "List every HID interface, tab-separated: path, VID:PID,\nusage page:usage, input/output/feature report "
     "lengths, node."},
#endif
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
#ifndef _WIN32
    {"VELTRIX_TEST_CONFIG", "串口测试配置文件 (默认 /etc/veltrix/dunmarcommtest.ini)。",
     "Serial test configuration file (default /etc/veltrix/dunmarcommtest.ini)."},
    {"VELTRIX_SERIAL_MAP", "串口映射目录 (默认 /dev/veltrix)。", "Serial device map directory (default /dev/veltrix)."},
#endif
    {"wystFile.ini", "(当前目录) 接收器的 VID/PID。", "(in the current directory) the receivers' identifiers."},
};

// Lays out `count` entries. The Chinese text shares the usage's line when the usage is short
// enough, and the English lines follow below, indented to the same column.
std::string helpEntries(const HelpEntry* entries, size_t count) {
    constexpr size_t COLUMN = 30;
    const bool chineseAlone = usersLanguageIsChinese();
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        const HelpEntry& e = entries[i];
        // The two spaces of indent are why the program name is looked for and replaced at position
        // 2. "--json" is 8 bytes with its indent and gets 22 spaces; "VELTRIX_SM4_KEY,
        // VELTRIX_SM4_IV" is 33, past the column of 30, so its text starts on a new line after 30
        // spaces. The width is measured after the replacement, so a program name of another length
        // still lines up.
        std::string usage = std::string("  ") + e.usage;
        // Usages are written for the Linux program's name.
        if (usage.compare(2, 8, "veltrix ") == 0 || usage == "  veltrix") usage.replace(2, 7, CLI_PROGRAM_NAME);
        // A usage too long for its column has its text on the next line.
        usage += usage.size() < COLUMN ? std::string(COLUMN - usage.size(), ' ') : "\n" + std::string(COLUMN, ' ');
        text += usage + e.chinese + "\n";
        if (chineseAlone) continue;
        std::string english = e.english;
        // Splits the English at its newlines so that each piece gets its own indent. For "a\nbc"
        // the first pass finds the newline at 1, writes "a" and moves to 2; the second finds none,
        // writes "bc" and ends the loop. A text ending in a newline would add a line of blanks, so
        // the tables' texts end without one.
        for (size_t at = 0; at != std::string::npos;) {
            const size_t end = english.find('\n', at);
            // A count of npos makes substr take everything up to the end, which is the case of the
            // last line.
            text += std::string(COLUMN, ' ') + english.substr(at, end == std::string::npos ? end : end - at) + "\n";
            at = end == std::string::npos ? end : end + 1;
        }
    }
    return text;
}

}  // namespace

std::string helpText() {
    const auto heading = [](const char* chinese, const char* english) {
        return inUsersLanguage(chinese, english) + ":\n";
    };
    // The formatter receives a bare pointer, so the entry count is taken here, where the array's
    // size is still known; it differs between platforms.
    std::string text = heading("用法", "Usage") + helpEntries(COMMANDS_HELP, std::size(COMMANDS_HELP)) + "\n" +
                       inUsersLanguage("清除前请关闭配对鼠标。", "Switch the paired mouse off first.") + "\n\n" +
                       heading("退出状态", "Exit status");
    // This list is written out by hand: an outcome added to the enum appears in the help only once
    // it is added here too.
    for (ClearOutcome outcome : {ClearOutcome::Cleared, ClearOutcome::NotFound, ClearOutcome::InfoFailed,
                                 ClearOutcome::NotReceiver, ClearOutcome::MouseStillOn, ClearOutcome::ClearFailed})
        text += "  " + std::to_string(exitStatus(outcome)) + "  " + consoleOutcomeLine(outcome) + "\n";
    // One leading space instead of two keeps the two-digit status in line with the one-digit ones
    // above.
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
