// Which receiver the command line opens: the one the user named (--device),
// a listed path the program chose, or the library's own choice.
#pragma once

#include <string>
#include <vector>

#include "app/listed_receivers.h"

// What --device named, resolved: a device path as the listing gives them, or
// `problem` saying why there is none.
struct NamedDevice {
    std::string path;
    std::string problem;
};

// A device path from `veltrix list` or `devices` stands for itself; anything
// else must be (or link to) a /dev/hidrawN node, a relative name resolved as
// the shell would, and names the node's vendor-defined interface (else its first).
NamedDevice resolveNamedDevice(const std::string& name);

// Whether the receiver `name` resolves to (or, for "", one the listing gives)
// is attached now and this user may open it.
bool receiverReady(const std::string& name);

// A receiver --all and status work on: the path to open ("" for the
// library's own choice), and how its line names it.
struct ReceiverToReach {
    std::string path;
    std::string label;
};

// Every receiver attached, by the one rule of what a receiver's interface is
// (attachedReceiverInterfaces), in the system's order, whether or not this
// user may open it (one that may not is no cleared receiver, and says why);
// in the test configuration's serial mode, the serial line the listing names.
std::vector<ReceiverToReach> everyReceiver();

// The receiver a command works on, and what to say about it.
class ReceiverChoice {
public:
    // `name`: what --device gave (`given`), or a listed path the program
    // chose; empty for the library's choice.
    explicit ReceiverChoice(std::string name, bool given = true);

    // The path to hand the library ("" for its choice); false, with the
    // reason in problem(), when the name leads to no device: then nothing is
    // opened at all (a name never falls back to another receiver).
    bool path(std::string* path) const;
    // Why the name leads to no device, or why the library's open failed (its
    // last error, read on the thread that opened); "" when nothing is known.
    // Called after a run that found no receiver.
    std::string problem() const;

private:
    std::string name_;
    bool given_;
    NamedDevice named_;
};
