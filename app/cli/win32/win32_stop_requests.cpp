// Ctrl-C and Ctrl-Break during clears on Windows: the first is noted, the
// second has the system's own action (the process ends).
#include <windows.h>

#include <atomic>

#include "app/cli/cli_system.h"

namespace cli_system {

namespace {

constexpr int STOPPED_BY_CTRL_C = 130;

std::atomic<bool> stopped{false};

BOOL WINAPI onConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    // The first is ours; from the second on, the next handler's (at the end
    // of the chain, the system's, which ends the process).
    return stopped.exchange(true) ? FALSE : TRUE;
}

}  // namespace

void takeStopRequests() { SetConsoleCtrlHandler(onConsoleControl, TRUE); }

int stopStatus() { return stopped.load() ? STOPPED_BY_CTRL_C : 0; }

}  // namespace cli_system
