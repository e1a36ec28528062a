/* Prints receivers as they arrive and leave, one line each, until the time
 * is up or Ctrl-C:
 *
 *   arrived   2541:2547 /dev/hidraw3 \\?\hid#vid_2541&pid_2547#...
 *   left      2541:2547 /dev/hidraw3 \\?\hid#vid_2541&pid_2547#...
 *   no access 2541:2547 /dev/hidraw3 open /dev/hidraw3: Permission denied
 *
 * Usage: watch_receivers [--present] [SECONDS]
 *   --present  the receivers attached now first
 *   SECONDS    how long to watch without an event before giving up (default:
 *              for ever); the status is then 0, and 1 when the monitor
 *              could not be made. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <veltrix/veltrix.h>

int main(int argc, char** argv) {
    unsigned flags = 0;
    int seconds = -1;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--present") == 0)
            flags |= VELTRIX_MONITOR_PRESENT;
        else
            seconds = atoi(argv[i]);
    }
    veltrix_monitor* monitor = veltrix_monitor_open(flags);
    if (monitor == NULL) {
        fprintf(stderr, "watch_receivers: %s\n", veltrix_last_error());
        return 1;
    }
    struct veltrix_event event;
    int got;
    while ((got = veltrix_monitor_next(monitor, &event, seconds < 0 ? -1 : seconds * 1000)) == 1) {
        const char* kind = event.kind == VELTRIX_ARRIVED ? "arrived  "
                           : event.kind == VELTRIX_LEFT  ? "left     "
                                                         : "no access";
        printf("%s %04x:%04x %s %s\n", kind, event.vid, event.pid, event.node,
               event.kind == VELTRIX_UNOPENABLE ? event.reason : event.path);
        /* Each event as it comes, for a script reading the output; Windows'
         * C library has no line buffering to ask for. */
        fflush(stdout);
    }
    if (got < 0) fprintf(stderr, "watch_receivers: %s\n", veltrix_last_error());
    veltrix_monitor_close(monitor);
    return got < 0 ? 1 : 0;
}
