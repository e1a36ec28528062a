#include "app/cli/command_line.h"

#include <getopt.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "emulator/emulator_options.h"

namespace {

enum Option { DEVICE = 1000, WAIT, JSON, TRACE, EMULATE, VERSION };

const option OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VERSION},
    {"device", required_argument, nullptr, DEVICE},
    {"wait", optional_argument, nullptr, WAIT},
    {"json", no_argument, nullptr, JSON},
    {"trace", no_argument, nullptr, TRACE},
    {"emulate", no_argument, nullptr, EMULATE},
    {nullptr, 0, nullptr, 0},
};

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
    if (c.version && argc != 2) return "--version takes no options";
    if (c.command == Command::List || c.command == Command::Devices) {
        if (!c.device.empty() || c.wait || c.emulate) return commandName(c.command) + " takes only --json and --trace";
    }
    if (c.command == Command::Status && c.wait) return "status takes no --wait";
    if (c.emulate && (!c.device.empty() || c.wait)) return "--emulate takes no --device nor --wait";
    return "";
}

}  // namespace

std::string parseCommandLine(int argc, char** argv, CommandLine* out) {
    *out = CommandLine{};
    bool emulate = false;
    for (int i = 1; i < argc; ++i) emulate = emulate || std::strcmp(argv[i], "--emulate") == 0;

    // The emulator's options first, wherever they stand; what is left is ours.
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc;) {
        if (std::strncmp(argv[i], "--", 2) != 0 || ours(argv[i]) || std::strcmp(argv[i], "--") == 0) {
            rest.push_back(argv[i++]);
            continue;
        }
        const char* error = "unknown option";
        const int used = emu::parseEmulatorOption(argc, argv, i, out->settings, &error);
        if (used < 0 || (used > 0 && !emulate))
            return std::string(argv[i]) + ": " + (used < 0 ? error : "an emulator option, only with --emulate");
        if (used == 0) return std::string("unknown option: ") + argv[i];
        i += used;
    }
    rest.push_back(nullptr);

    const int count = static_cast<int>(rest.size()) - 1;
    optind = 0;  // a fresh scan, however often this runs
    opterr = 0;
    for (int c; (c = getopt_long(count, rest.data(), ":h", OPTIONS, nullptr)) != -1;) {
        switch (c) {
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
                if (optarg == nullptr) break;
                char* end = nullptr;
                const long seconds = std::strtol(optarg, &end, 10);
                if (*optarg == '\0' || *end != '\0' || seconds < 0 || seconds > 86400)
                    return "--wait= takes seconds, 0 to 86400";
                out->waitSeconds = static_cast<int>(seconds);
                break;
            }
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
                return std::string("unknown argument: ") + rest[optind - 1];
        }
    }
    for (int i = optind; i < count; ++i) {
        const std::string word = rest[i];
        const bool command = word == "list" || word == "devices" || word == "status";
        if (i > optind) return command ? "one command at a time: " + word : "unknown argument: " + word;
        if (word == "list") {
            out->command = CommandLine::Command::List;
        } else if (word == "devices") {
            out->command = CommandLine::Command::Devices;
        } else if (word == "status") {
            out->command = CommandLine::Command::Status;
        } else {
            return "unknown argument: " + word;
        }
    }
    return checkCombination(*out, argc);
}
