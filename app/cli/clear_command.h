// `veltrix` (the clear) and `veltrix --all` (every receiver at once).
#pragma once

#include <string>

#include "app/cli/receiver_choice.h"
#include "app/clear_pairing.h"

// One receiver's clear, run on any thread and printed later.
struct ClearRun {
    bool started = true;  // false: a stop came before its turn, nothing was sent to it
    ClearOutcome outcome = ClearOutcome::NotFound;
    std::string path;     // the session's device path; "" when none opened
    std::string problem;  // why no receiver opened, when known
};
ClearRun clearReceiver(const ReceiverChoice& choice);

// Prints a run's outcome (or its JSON document) and returns its exit status.
int reportClear(const ClearRun& run, bool json);

// Clears the receiver --device names, or the library's choice, and reports.
// `onThisMachine`: after a failure, a receiver this user may not open gets
// the hint. With two or more receivers attached and none named, says which
// one the library's choice took.
int clearCommand(const std::string& device, bool json, bool onThisMachine);

// Clears every receiver attached (everyReceiver) concurrently, each in its
// own session, whatever their number (none included): one line (or JSON
// record) per receiver in the system's order, the counts of the outcomes on
// standard error. Exit status 0 when every one was cleared; else the first
// (in that order) that was not; 1 when there is none. After a stop
// (cli_system::takeStopRequests) no further clear starts, those under way
// end, and the receivers never reached are said to be; the status is then
// the stop's (130, 143) when any was left.
int clearAllCommand(bool json);
