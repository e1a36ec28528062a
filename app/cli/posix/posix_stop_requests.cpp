// Ctrl-C and SIGTERM during clears on Linux: the first is noted, the second
// has the signal's own action.
#include <signal.h>

#include <atomic>

#include "app/cli/cli_system.h"

namespace cli_system {

namespace {

std::atomic<int> stoppedBy{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void onStop(int signal) {
    stoppedBy.store(signal);
    // The next Ctrl-C or SIGTERM ends the process, as it would any other.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigaction(SIGINT, &standard, nullptr);
    sigaction(SIGTERM, &standard, nullptr);
}

}  // namespace

void takeStopRequests() {
    struct sigaction note {};
    note.sa_handler = onStop;
    // A read or wait the signal breaks into goes on: the receivers' own
    // time-outs end every clear.
    note.sa_flags = SA_RESTART;
    sigemptyset(&note.sa_mask);
    sigaction(SIGINT, &note, nullptr);
    sigaction(SIGTERM, &note, nullptr);
}

int stopStatus() {
    const int signal = stoppedBy.load();
    return signal == 0 ? 0 : 128 + signal;
}

}  // namespace cli_system
