// `veltrix` (the clear) and `veltrix --all` (every receiver at once).
#pragma once

#include <string>

#include "app/cli/receiver_choice.h"
#include "app/clear_pairing.h"

// One receiver's clear, run on any thread and printed later.
struct ClearRun {
    ClearOutcome outcome = ClearOutcome::NotFound;
    std::string path;     // the session's device path; "" when none opened
    std::string problem;  // why no receiver opened, when known
};
ClearRun clearReceiver(const ReceiverChoice& choice);

// Prints a run's outcome (or its JSON document) and returns its exit status.
int reportClear(const ClearRun& run, bool json);

// Clears the receiver --device names, or the library's choice, and reports.
// `onThisMachine`: after a failure, a receiver this user may not open gets
// the hint.
int clearCommand(const std::string& device, bool json, bool onThisMachine);

// Clears every receiver (everyReceiverPath) concurrently, each in its own session: one
// line (or JSON record) per receiver in the listing's order, the counts of
// the outcomes on standard error. Exit status 0 when all cleared, else the
// first (in the listing's order) that did not. With one receiver or none, the
// plain clear.
int clearAllCommand(bool json);
