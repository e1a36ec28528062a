/*
 * Turns the argument vector into a CommandLine in three passes. The first looks for --emulate, the
 * second hands long options that are not in OPTIONS to the emulator's parser and collects the
 * rest, and the third runs getopt_long over that rest. Combinations are checked last, when all
 * options are known. The first error ends the work and is returned as text, possibly with part of
 * the output already filled, so callers should use the result only after an empty string.
 */
#include "app/cli/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "emulator/emulator_options.h"

namespace {

// Values from 1000 lie above character codes, so they cannot collide with 'h', ':' or the 1 that
// getopt_long returns for a plain word.
enum Option { DEVICE = 1000, WAIT, JSON, TRACE, EMULATE, VERSION, ALL };

const option OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VERSION},
    {"device", required_argument, nullptr, DEVICE},
    {"all", no_argument, nullptr, ALL},
    {"wait", optional_argument, nullptr, WAIT},
    {"json", no_argument, nullptr, JSON},
    {"trace", no_argument, nullptr, TRACE},
    {"emulate", no_argument, nullptr, EMULATE},
    {nullptr, 0, nullptr, 0},
};

// Accepts a full name, alone or with =value, and so shuts out the abbreviations getopt_long would
// allow. --dev=x is not matched because a whole table name has to fit, and --waiting fails because
// an 'i' follows wait.
bool ours(const char* arg) {
    for (const option& o : OPTIONS) {
        if (o.name == nullptr) break;
        const size_t n = std::strlen(o.name);
        if (std::strncmp(arg, "--", 2) == 0 && std::strncmp(arg + 2, o.name, n) == 0 &&
            (arg[2 + n] == '\0' || arg[2 + n] == '='))
            return true;
    }
    return std::strcmp(arg, "-h") == 0;
}

std::string commandName(CommandLine::Command command) {
    switch (command) {
        case CommandLine::Command::List:
            return "list";
        case CommandLine::Command::Devices:
            return "devices";
        case CommandLine::Command::Status:
            return "status";
        case CommandLine::Command::Clear:
            break;
    }
    return "the clear";
}

// What does not go together.
std::string checkCombination(const CommandLine& c, int argc) {
    using Command = CommandLine::Command;
    // argc counts every word, so 2 means the program's name and --version alone.
    if (c.version && argc != 2) return "--version takes no options";
    if (c.command == Command::List || c.command == Command::Devices) {
        if (!c.device.empty() || c.wait || c.emulate || c.all)
            return commandName(c.command) + " takes only --json and --trace";
    }
    // The first broken rule names the error: --emulate --all --wait is reported by the --all line.
    if (c.all && !c.device.empty()) return "--all and --device name different receivers: give one of them";
    if (c.all && c.wait) return "--all takes no --wait";
    if (c.command == Command::Status && c.wait) return "status takes no --wait";
    if (c.emulate && (!c.device.empty() || c.wait || c.all)) return "--emulate takes no --device, --wait nor --all";
    return "";
}

}  // namespace

std::string parseCommandLine(int argc, char** argv, CommandLine* out) {
    *out = CommandLine{};
    bool emulate = false;
    // Needed before the main scan, because an emulator option may stand ahead of --emulate.
    for (int i = 1; i < argc; ++i) emulate = emulate || std::strcmp(argv[i], "--emulate") == 0;

    // The emulator's options first, wherever they stand; what is left is ours.
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc;) {
        if (std::strncmp(argv[i], "--", 2) != 0 || ours(argv[i]) || std::strcmp(argv[i], "--") == 0) {
            rest.push_back(argv[i++]);
            continue;
        }
        const char* error = "unknown option";
        // A negative result is an error, 0 means not recognised, and a positive one is the number
        // of words consumed, which moves i past the option's value as well.
        const int used = emu::parseEmulatorOption(argc, argv, i, out->settings, &error);
        if (used < 0 || (used > 0 && !emulate))
            return std::string(argv[i]) + ": " + (used < 0 ? error : "an emulator option, only with --emulate");
        if (used == 0) return std::string("unknown option: ") + argv[i];
        i += used;
    }
    // The closing null follows the argv convention; count leaves it out, so a program name and two
    // words give a size of 4 and a count of 3.
    rest.push_back(nullptr);

    const int count = static_cast<int>(rest.size()) - 1;
    optind = 0;  // a fresh scan, however often this runs
    opterr = 0;
    // Words come back in their place ("-" first), so options may stand before
    // or after the command whatever POSIXLY_CORRECT says.
    bool commandSeen = false;
    bool bareWait = false;  // the last word was --wait without its seconds
    const auto command = [&](const std::string& word) -> std::string {
        const bool known = word == "list" || word == "devices" || word == "status";
        if (!known) {
            // An optional value must be attached, so in "--wait 30" the 30 arrives as a separate
            // word; the message then shows the form that works.
            if (bareWait && !word.empty() && std::all_of(word.begin(), word.end(), ::isdigit))
                return "unknown argument: " + word + " (write the seconds as --wait=" + word + ")";
            return "unknown argument: " + word;
        }
        if (commandSeen) return "one command at a time: " + word;
        commandSeen = true;
        out->command = word == "list"      ? CommandLine::Command::List
                       : word == "devices" ? CommandLine::Command::Devices
                                           : CommandLine::Command::Status;
        return "";
    };
    // The leading '-' makes plain words come back as code 1, and the ':' makes a missing value
    // come back as ':' rather than '?'.
    for (int c; (c = getopt_long(count, rest.data(), "-:h", OPTIONS, nullptr)) != -1;) {
        const bool afterBareWait = bareWait;
        bareWait = false;
        switch (c) {
            case 1: {
                // Restored because command reads it by reference to word its error.
                bareWait = afterBareWait;
                const std::string error = command(optarg);
                if (!error.empty()) return error;
                bareWait = false;
                break;
            }
            case 'h':
                out->help = true;
                break;
            case VERSION:
                out->version = true;
                break;
            case DEVICE:
                if (*optarg == '\0') return "--device needs a path";
                out->device = optarg;
                break;
            case WAIT: {
                out->wait = true;
                if (optarg == nullptr) {
                    bareWait = true;
                    break;
                }
                // Digits only: no sign, no blank, nothing after.
                const std::string text = optarg;
                // The length limit keeps stol from overflowing: 99999 passes it and is then
                // refused by the range check.
                if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), ::isdigit) ||
                    std::stol(text) > 86400)
                    return "--wait= takes seconds, 0 to 86400";
                out->waitSeconds = static_cast<int>(std::stol(text));
                break;
            }
            case ALL:
                out->all = true;
                break;
            case JSON:
                out->json = true;
                break;
            case TRACE:
                out->trace = true;
                break;
            case EMULATE:
                out->emulate = true;
                break;
            case ':':
                return "--device needs a path";
            default:
                // A letter of a cluster ("-xh") is named alone; a long
                // option that takes no value and was given one, whole.
                if (optopt > 0 && optopt < 128 && std::isprint(optopt))
                    return std::string("unknown option: -") + static_cast<char>(optopt);
                return std::string("unknown argument: ") + rest[optind - 1];
        }
    }
    // After "--", the words are taken as they are.
    for (int i = optind; i < count; ++i) {
        const std::string error = command(rest[i]);
        if (!error.empty()) return error;
    }
    return checkCombination(*out, argc);
}
