// The command line: what each combination asks for, and the one line that
// names what is wrong with one that does not go together.
#include "app/cli/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace {

using Command = CommandLine::Command;

// Calls the parser with an argument vector shaped like main's: program name, words, then a closing
// null that the count leaves out. The name must be inserted before the pointers are gathered,
// since inserting moves the strings. The pointers are valid only during this call. An empty return
// means the line was accepted.
std::string parse(std::vector<std::string> words, CommandLine* line) {
    std::vector<char*> argv;
    words.insert(words.begin(), "veltrix");
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return parseCommandLine(static_cast<int>(words.size()), argv.data(), line);
}

// Checks every parsed field in each row, so an option that disturbs another one's field is caught
// as well as one that is not recognised.
TEST(CommandLine, OptionsCombineInAnyOrder) {
    // Seconds of -1 mean that no number was given: a bare --wait sets wait and leaves -1, while
    // --wait=5 sets wait and 5. With no words at all the command is Clear, and a word after "--"
    // is still read as the command.
    const struct {
        std::vector<std::string> words;
        Command command;
        std::string device;
        bool wait;
        int seconds;
        bool json, trace, emulate;
    } rows[] = {
        {{}, Command::Clear, "", false, -1, false, false, false},
        {{"status", "--device", "/dev/hidraw3", "--json"},
         Command::Status,
         "/dev/hidraw3",
         false,
         -1,
         true,
         false,
         false},
        {{"--json", "--device=P", "status"}, Command::Status, "P", false, -1, true, false, false},
        {{"--wait", "--trace"}, Command::Clear, "", true, -1, false, true, false},
        {{"--trace", "--wait=5", "--device", "X"}, Command::Clear, "X", true, 5, false, true, false},
        {{"list", "--json"}, Command::List, "", false, -1, true, false, false},
        {{"--trace", "devices"}, Command::Devices, "", false, -1, false, true, false},
        {{"--emulate", "--mouse-on", "status", "--json"}, Command::Status, "", false, -1, true, false, true},
        {{"--kind", "3", "--trace", "--emulate"}, Command::Clear, "", false, -1, false, true, true},
        {{"--json", "--", "status"}, Command::Status, "", false, -1, true, false, false},
    };
    // Scripts that set POSIXLY_CORRECT get the same parse.
    for (const bool posix : {false, true}) {
        // With this variable set, getopt-style parsing stops at the first word that is not an
        // option, which would lose --device and --json after "status". The plain pass has to come
        // first, because the variable stays set until the loops are done.
        if (posix) setenv("POSIXLY_CORRECT", "1", 1);
        for (const auto& row : rows) {
        // A fresh object for each row, so that values left by an earlier parse cannot satisfy the
        // checks.
        CommandLine line;
        const std::string problem = parse(row.words, &line);
        SCOPED_TRACE(testing::PrintToString(row.words) + (posix ? " POSIXLY_CORRECT" : ""));
        EXPECT_EQ(problem, "");
        EXPECT_EQ(line.command, row.command);
        EXPECT_EQ(line.device, row.device);
        EXPECT_EQ(line.wait, row.wait);
        EXPECT_EQ(line.waitSeconds, row.seconds);
        EXPECT_EQ(line.json, row.json);
        EXPECT_EQ(line.trace, row.trace);
        EXPECT_EQ(line.emulate, row.emulate);
        }
    }
    // The environment belongs to the whole process; left set, the variable would reach the tests
    // that run after this one.
    unsetenv("POSIXLY_CORRECT");
    CommandLine line;
    // ASSERT ends the test on a refused line, since the settings are worth reading only after an
    // accepted parse.
    ASSERT_EQ(parse({"--emulate", "--mouse-on", "--kind", "3"}, &line), "");
    EXPECT_TRUE(line.settings.mouseOn);
}

// Messages are compared whole, so a change of wording in the parser needs the same change here.
// The --wait= rows cover one past the upper bound (86401) and forms that strtol would take, such
// as " 5", "+5" and "-0": their values are in range, yet they must be refused. "-xh" shows that
// only the first unknown letter of a cluster is named.
TEST(CommandLine, WrongUsageIsNamed) {
    const struct {
        std::vector<std::string> words;
        std::string problem;
    } rows[] = {
        {{"frobnicate"}, "unknown argument: frobnicate"},
        {{"list", "all"}, "unknown argument: all"},
        {{"list", "status"}, "one command at a time: status"},
        {{"--version", "now"}, "unknown argument: now"},
        {{"--version", "--json"}, "--version takes no options"},
        {{"--device"}, "--device needs a path"},
        {{"--device", ""}, "--device needs a path"},
        {{"--wait=soon"}, "--wait= takes seconds, 0 to 86400"},
        {{"--wait=86401"}, "--wait= takes seconds, 0 to 86400"},
        {{"--wait= 5"}, "--wait= takes seconds, 0 to 86400"},
        {{"--wait=+5"}, "--wait= takes seconds, 0 to 86400"},
        {{"--wait=-0"}, "--wait= takes seconds, 0 to 86400"},
        {{"--wait="}, "--wait= takes seconds, 0 to 86400"},
        {{"--wait", "5"}, "unknown argument: 5 (write the seconds as --wait=5)"},
        {{"status", "-xh"}, "unknown option: -x"},
        {{"--json=yes"}, "unknown argument: --json=yes"},
        {{"list", "--device", "P"}, "list takes only --json and --trace"},
        {{"devices", "--wait"}, "devices takes only --json and --trace"},
        {{"status", "--wait"}, "status takes no --wait"},
        {{"--emulate", "--device", "P"}, "--emulate takes no --device, --wait nor --all"},
        {{"--emulate", "--all"}, "--emulate takes no --device, --wait nor --all"},
        {{"--all", "--device", "P"}, "--all and --device name different receivers: give one of them"},
        {{"status", "--all", "--device", "P"}, "--all and --device name different receivers: give one of them"},
        {{"--all", "--wait=5"}, "--all takes no --wait"},
        {{"list", "--all"}, "list takes only --json and --trace"},
        {{"--mouse-on"}, "--mouse-on: an emulator option, only with --emulate"},
        {{"--emulate", "--fault", "nonsense"}, ""},
        {{"--bogus"}, "unknown option: --bogus"},
    };
    for (const auto& row : rows) {
        CommandLine line;
        const std::string problem = parse(row.words, &line);
        SCOPED_TRACE(testing::PrintToString(row.words));
        // An empty expectation has the opposite sense to the test above: the line must be refused,
        // but the wording is left open. The --fault row uses this.
        if (row.problem.empty()) {
            EXPECT_NE(problem, "");
        } else {
            EXPECT_EQ(problem, row.problem);
        }
    }
}

}  // namespace
