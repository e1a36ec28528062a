// Command-line options that describe an emulated receiver, shared by
// tavrin-emu and `veltrix --emulate`.
#pragma once

#include "emulator/receiver_model.h"

namespace emu {

// Reads the option at argv[index] (and its value, if it takes one) into
// `settings`. Returns how many arguments it used, 0 when argv[index] is not an
// emulator option, -1 when its value is missing or wrong (`error` says why).
int parseEmulatorOption(int argc, char** argv, int index, ReceiverSettings& settings, const char** error);

// The options' help text, in Simplified Chinese and English.
extern const char* const EMULATOR_OPTIONS_HELP;

}  // namespace emu
