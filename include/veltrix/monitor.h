/* Receivers arriving and leaving (hot-plug), for a program's own event loop
 * (interface VELTRIX_1.2; on Windows in veltrix.dll, over the HID class's
 * device interface notifications).
 *
 * A monitor watches the receivers' interfaces: each HID interface whose
 * identifiers the listing (PORT_GetusbPortDevNameA) looks for (the 0x254F
 * try or any row of the identifier table, the working configuration's
 * included), on a vendor-defined collection (usage page 0xFF00 to 0xFFFF;
 * a receiver's keyboard and mouse collections are the system's), whatever
 * its interface number. Unlike the listing, which gives the first row's
 * receivers alone, the monitor reports every receiver's interface it sees,
 * as `veltrix --all` clears them. It reports
 *
 *   VELTRIX_ARRIVED     an interface that this process may open is attached
 *                       (once udev's rules have given its node its
 *                       permissions, when udevd runs; as the kernel adds it
 *                       otherwise);
 *   VELTRIX_UNOPENABLE  an interface is attached but this process may not open
 *                       it; `reason` says why, in veltrix_last_error()'s words
 *                       ("open /dev/hidraw3: Permission denied"), so that a
 *                       program can tell its user how to fix it. Should it
 *                       become openable later (a udev rule installed and
 *                       `udevadm trigger` run, the seat's access list given to
 *                       this user), VELTRIX_ARRIVED follows. On Windows the
 *                       reason is the system's ("open \\?\hid#...: Access is
 *                       denied"), and only a device event changes it;
 *   VELTRIX_LEFT        an interface attached at the monitor's last look is
 *                       gone: one reported before, or, without
 *                       VELTRIX_MONITOR_PRESENT, one attached when the monitor
 *                       opened (never reported, but known to be there).
 *
 * When udevd runs, an interface whose node udevd has not finished setting up
 * is not judged until it has (its permissions may not be its rules' yet).
 * A receiver unplugged and plugged in again between two looks is reported
 * left and arrived, although its path may be the same.
 *
 * Use:
 *
 *   veltrix_monitor *m = veltrix_monitor_open(VELTRIX_MONITOR_PRESENT);
 *   struct veltrix_event e;
 *   while (veltrix_monitor_next(m, &e, -1) == 1) ...;
 *   veltrix_monitor_close(m);
 *
 * or wait on veltrix_monitor_fd() in your own poll() loop (on Windows: on the
 * event handle it gives, with WaitForMultipleObjects or
 * MsgWaitForMultipleObjects) and, when it is ready, call
 * veltrix_monitor_next(m, &e, 0) until it returns 0.
 *
 * Threads: one monitor belongs to one thread at a time; different monitors
 * may be used on different threads at once. To stop a thread that waits on
 * a monitor from another thread, have it wait on the monitor's descriptor
 * (handle) beside one of your own (a pipe or eventfd; an event on Windows)
 * and make yours ready; the waiting thread then closes the monitor itself.
 * Never call veltrix_monitor_close from another thread while one waits in
 * veltrix_monitor_next or on the descriptor.
 *
 * Unloading (Windows: a program that loads veltrix.dll with LoadLibrary):
 * close every monitor before FreeLibrary. A monitor left open is safe: its
 * thread holds the DLL, which stays loaded until that thread ends, in
 * practice at the process's exit. But the monitor is lost: after
 * FreeLibrary the program may no longer call veltrix_monitor_close or any
 * other function of the DLL. */
#ifndef VELTRIX_MONITOR_H
#define VELTRIX_MONITOR_H

#include <stdint.h>

#include "veltrix/api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct veltrix_monitor veltrix_monitor;

/* Kinds of event. */
#define VELTRIX_ARRIVED 1
#define VELTRIX_LEFT 2
#define VELTRIX_UNOPENABLE 3

/* veltrix_monitor_open's flags: report the receivers attached when the
 * monitor opens first (VELTRIX_ARRIVED or VELTRIX_UNOPENABLE each). */
#define VELTRIX_MONITOR_PRESENT 1u

/* One event. Texts are NUL-terminated; the size and layout stay as they are
 * in VELTRIX_1.2, the caller's structure being no larger: more to tell about
 * an event will come with a new function and a structure of its own. */
struct veltrix_event {
    int kind;         /* VELTRIX_ARRIVED, VELTRIX_LEFT or VELTRIX_UNOPENABLE */
    uint16_t vid;     /* the USB vendor identifier */
    uint16_t pid;     /* the USB product identifier */
    char path[256];   /* the device path, as the listing gives it */
    char node[64];    /* the device node: "/dev/hidraw3"; "" on Windows, which has none */
    char reason[256]; /* VELTRIX_UNOPENABLE: why; "" otherwise */
};

/* Starts watching (and listening at once, so nothing attached after this
 * call is missed). NULL when it cannot: veltrix_last_error() says why (for
 * instance, a service whose netlink sockets are refused). On Windows the
 * monitor has a thread of its own, which receives the notifications, so any
 * thread may wait on it without pumping messages. */
VELTRIX_API veltrix_monitor* veltrix_monitor_open(unsigned flags);

/* A descriptor that is readable while events wait: device events not yet
 * looked at, or events the monitor holds that veltrix_monitor_next has not
 * given yet (those VELTRIX_MONITOR_PRESENT queues at the open included), for
 * poll(), select() or an event loop. It belongs to the monitor: do not read
 * or close it. -1 for NULL.
 *
 * On Windows it is the value of an event handle, signalled while events wait
 * (as above), for WaitForSingleObject, WaitForMultipleObjects or
 * MsgWaitForMultipleObjects:
 *
 *   HANDLE ready = (HANDLE)(intptr_t)veltrix_monitor_fd(m);
 *
 * (Windows handles fit in 32 bits on 64-bit Windows too, as they are shared
 * with 32-bit processes.) It belongs to the monitor: do not reset or close
 * it; veltrix_monitor_next resets it once nothing waits. */
VELTRIX_API int veltrix_monitor_fd(const veltrix_monitor* monitor);

/* The next event into *event: 1 when there is one; 0 when none came within
 * timeout_ms milliseconds (0: do not wait; -1: wait for ever); -1 on failure
 * (a NULL argument, or the wait failed; veltrix_last_error() says why). A
 * signal caught during the wait (by a handler of the program's) ends it:
 * -1 with errno EINTR, and the monitor may be waited on again (Linux). */
VELTRIX_API int veltrix_monitor_next(veltrix_monitor* monitor, struct veltrix_event* event, int timeout_ms);

/* Stops watching and frees the monitor; NULL is ignored. */
VELTRIX_API void veltrix_monitor_close(veltrix_monitor* monitor);

#ifdef __cplusplus
}
#endif

#endif
