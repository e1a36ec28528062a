// What `veltrix` was asked to do: one command (the clear unless another is
// named) and the options that go with it, in any order after the program's
// name. Parsed with getopt_long; the emulator's own options are taken by the
// emulator's parser, and only beside --emulate.
#pragma once

#include <string>

#include "emulator/receiver_model.h"

struct CommandLine {
    enum class Command { Clear, List, Devices, Status };
    Command command = Command::Clear;
    std::string device;  // --device; empty when not given
    bool all = false;    // --all: every listed receiver, concurrently
    bool wait = false;
    int waitSeconds = -1;  // --wait=SECONDS; negative: no limit
    bool json = false;
    bool trace = false;
    bool emulate = false;
    bool help = false;
    bool version = false;
    emu::ReceiverSettings settings;  // the emulated receiver, with --emulate
};

// Fills `out`; "" when the command line is right, else the one line that
// names what is wrong (wrong usage).
std::string parseCommandLine(int argc, char** argv, CommandLine* out);
