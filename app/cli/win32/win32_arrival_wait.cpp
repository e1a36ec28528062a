// Waiting for a receiver on Windows: the library's monitor (device interface
// notifications), and Ctrl-C taken as an event to wait on beside it.
#include <windows.h>

#include <cstdint>

#include "app/cli/cli_system.h"
#include "veltrix/errors.h"
#include "veltrix/monitor.h"

namespace cli_system {

namespace {

// Set by Ctrl-C and Ctrl-Break from the moment a wait is made, and never reset:
// a Ctrl-C that came during the clear must not let it be cut short, and one
// that came during the wait ends it.
HANDLE stopEvent = nullptr;

BOOL WINAPI onConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    SetEvent(stopEvent);
    return TRUE;
}

}  // namespace

struct ArrivalWait::State {
    ULONGLONG deadline = 0;  // GetTickCount64() at which the wait ends
    bool limited = false;
    veltrix_monitor* monitor = nullptr;
    std::string problem;
};

ArrivalWait::ArrivalWait(int seconds) : state_(new State) {
    state_->limited = seconds >= 0;
    if (state_->limited) state_->deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    if (stopEvent == nullptr) stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
    state_->monitor = veltrix_monitor_open(0);
    if (state_->monitor == nullptr) state_->problem = veltrix_last_error();
}

ArrivalWait::~ArrivalWait() {
    if (state_->monitor != nullptr) veltrix_monitor_close(state_->monitor);
}

const std::string& ArrivalWait::problem() const { return state_->problem; }

bool ArrivalWait::await() {
    veltrix_event event{};
    const HANDLE events[2] = {stopEvent,
                              reinterpret_cast<HANDLE>(static_cast<intptr_t>(veltrix_monitor_fd(state_->monitor)))};
    for (;;) {
        while (veltrix_monitor_next(state_->monitor, &event, 0) == 1)
            if (event.kind != VELTRIX_LEFT) return true;
        DWORD waitMs = INFINITE;
        if (state_->limited) {
            const ULONGLONG now = GetTickCount64();
            if (now >= state_->deadline) return false;
            waitMs = static_cast<DWORD>(state_->deadline - now);
        }
        const DWORD woke = WaitForMultipleObjects(2, events, FALSE, waitMs);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) return false;
        // A time-out or departures alone: the loop looks at the clock again.
    }
}

}  // namespace cli_system
