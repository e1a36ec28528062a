// --emulate: the command line's test bench. The one part of the command line
// that reaches beneath the library's C API: it puts a simulated HID bus with
// one emulated receiver in place of the machine's while the command runs, so
// the whole stack above the system can be tried without a receiver.
#pragma once

#include <functional>

#include "emulator/receiver_model.h"

// Runs `command` with the emulated receiver as the only HID device, and
// returns what it returns.
int onEmulatedReceiver(const emu::ReceiverSettings& settings, const std::function<int()>& command);
