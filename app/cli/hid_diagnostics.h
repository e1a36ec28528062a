// What the command line tells a Linux user about the machine's HID devices:
// the `devices` listing, and a hint when a receiver is there but its node
// cannot be opened.
#pragma once

#include <set>
#include <string>

// Prints every HID interface the backend sees, one a line, tab-separated:
// path, VVVV:PPPP, usage page:usage, input, output and feature report lengths
// as Windows counts them, node; or one JSON document of their records.
// Returns how many it listed.
int printHidInterfaces(bool json);

// One line on standard error naming the receivers' nodes that exist but
// cannot be opened for lack of permission, and why: no installed udev rule
// covers them (and how to install it), or the rule covers them but not this
// session. Prints nothing when there are none. With `said`, nodes in it are
// passed over and those named are added, so a wait names each node once.
void hintUnopenableReceivers(std::set<std::string>* said = nullptr);
