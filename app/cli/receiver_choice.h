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

// Every receiver --all works on: the listing's (at most sixteen, a
// DEV_NAME_LIST_MAX list), and when that list is full, the further
// interfaces like them (the same identifiers, usage page and usage) that this
// process may open, in the system's order after them.
std::vector<std::string> everyReceiverPath();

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
    // How many receivers were listed for the library to choose among; 0
    // when the receiver was named.
    size_t choseAmong() const { return name_.empty() ? listedBefore_ : 0; }

private:
    std::string name_;
    bool given_;
    NamedDevice named_;
    size_t listedBefore_ = 0;
};
