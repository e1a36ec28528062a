// Waiting for a receiver on Linux: the library's monitor (udev's events), and
// SIGINT and SIGTERM taken as a descriptor to wait on beside it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "app/cli/cli_system.h"
#include "veltrix/errors.h"
#include "veltrix/monitor.h"

namespace cli_system {

namespace {

// A descriptor that becomes readable when one of `stop` (blocked by the
// caller) arrives. Where signalfd is refused (a seccomp filter), a pipe that
// handlers write to, the signals unblocked for them: either way Ctrl-C ends
// the wait, and a clear that has begun still runs to its end.
int stopDescriptor(const sigset_t& stop) {
    const int fd = signalfd(-1, &stop, SFD_CLOEXEC);
    if (fd >= 0) return fd;
    static int stopPipe[2] = {-1, -1};
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction onStop {};
        onStop.sa_handler = [](int) {
            const char byte = 0;
            if (write(stopPipe[1], &byte, 1) < 0) return;  // full: one is enough
        };
        sigaction(SIGINT, &onStop, nullptr);
        sigaction(SIGTERM, &onStop, nullptr);
    }
    // Without the pipe either, the signals' own action ends us.
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    return stopPipe[0];
}

}  // namespace

struct ArrivalWait::State {
    std::chrono::steady_clock::time_point deadline;
    bool limited = false;
    int stopFd = -1;
    veltrix_monitor* monitor = nullptr;
    std::string problem;
};

// SIGINT and SIGTERM stay blocked from here to the end of the process, so
// they never cut a clear short.
ArrivalWait::ArrivalWait(int seconds) : state_(new State) {
    state_->limited = seconds >= 0;
    state_->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    state_->stopFd = stopDescriptor(stop);
    state_->monitor = veltrix_monitor_open(0);
    if (state_->monitor == nullptr) state_->problem = veltrix_last_error();
}

ArrivalWait::~ArrivalWait() {
    if (state_->monitor != nullptr) veltrix_monitor_close(state_->monitor);
}

const std::string& ArrivalWait::problem() const { return state_->problem; }

bool ArrivalWait::await() {
    veltrix_event event{};
    for (;;) {
        while (veltrix_monitor_next(state_->monitor, &event, 0) == 1)
            if (event.kind != VELTRIX_LEFT) return true;
        int msLeft = -1;
        if (state_->limited) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(state_->deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            msLeft = static_cast<int>(left.count());
        }
        pollfd fds[2] = {{state_->stopFd, POLLIN, 0}, {veltrix_monitor_fd(state_->monitor), POLLIN, 0}};
        const int ready = poll(fds, 2, msLeft);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (fds[0].revents & POLLIN) != 0) return false;
        // A time-out or departures alone: the loop looks at the clock again.
    }
}

}  // namespace cli_system
