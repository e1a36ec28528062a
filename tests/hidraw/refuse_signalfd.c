/* Preloaded into a program under test: signalfd is refused, as a seccomp
 * filter that does not know it refuses it. */
#include <errno.h>
#include <sys/signalfd.h>

__attribute__((visibility("default"))) int signalfd(int fd, const sigset_t* mask, int flags) {
    (void)fd;
    (void)mask;
    (void)flags;
    errno = ENOSYS;
    return -1;
}
