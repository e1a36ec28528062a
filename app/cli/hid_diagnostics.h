// What the command line tells a Linux user about the machine's HID devices:
// the `devices` listing, and a hint when a receiver is there but its node
// cannot be opened.
#pragma once

// Prints every HID interface the backend sees, one a line, tab-separated:
// path, VVVV:PPPP, usage page:usage, input, output and feature report lengths
// as Windows counts them, node. Returns how many it listed.
int printHidInterfaces();

// One line on standard error naming the receivers' nodes that exist but
// cannot be opened for lack of permission, and why: no udev rule installed
// (and how to install it), or a session the rule does not cover. Prints
// nothing when there are none.
void hintUnopenableReceivers();
