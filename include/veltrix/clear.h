/* What the Veltrix program does, as one call (interface VELTRIX_1.3): clear a
 * receiver's pairing data, but only when the device is a receiver and its
 * paired mouse is off; or look at a receiver without changing it. The
 * outcomes, their stable keys and their texts are the program's own. */
#ifndef VELTRIX_CLEAR_H
#define VELTRIX_CLEAR_H

#include <stdint.h>

#include "veltrix/api.h"
#include "veltrix/dev_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* How a clear ends. The values are the exit statuses of the command line. */
enum veltrix_outcome {
    VELTRIX_CLEARED = 0,       /* the pairing data is cleared */
    VELTRIX_NO_RECEIVER = 1,   /* no receiver could be opened */
    VELTRIX_INFO_FAILED = 2,   /* its device information could not be read */
    VELTRIX_NOT_RECEIVER = 3,  /* the device said it is no receiver */
    VELTRIX_MOUSE_ON = 4,      /* a paired mouse answered: it must be switched off first */
    VELTRIX_CLEAR_REFUSED = 5  /* the receiver did not clear */
};

/* The caller's structures that the calls below fill, veltrix_clear_result and
 * veltrix_pairing_status, keep the size and layout they have in VELTRIX_1.3:
 * a program built with these headers hands the library no more room than
 * that. Should a later library have more to tell, a new function with a
 * structure of its own will. */
struct veltrix_clear_result {
    int32_t outcome; /* an enum veltrix_outcome */
    /* The session the clear opened (closed again by the time the call
     * returns), 0 when none opened. */
    uint32_t handle;
    /* Its device path, as the listing gives it; "" when none opened. */
    char path[DEV_NAME_CHARS];
};

/* Called once, on the calling thread, the moment the outcome is known: for a
 * refusal or failure while the receiver is still open (it is closed right
 * after the callback returns), for a clear once the receiver is closed. A
 * window shows the outcome from here. `result` is the caller's structure
 * (or the library's own, when the caller gave none), filled.
 *
 * The library holds none of its locks while the callback runs: it may call
 * any function of the library, another clear or look included (of another
 * receiver, or of this one once it is closed). Most calls begin by emptying
 * veltrix_last_error(): a callback that wants it (after VELTRIX_NO_RECEIVER
 * it says why) reads it before any call of its own. The callback must not
 *  - close result->handle: the clear closes that session itself (after a
 *    refusal or failure once the callback returns; after a clear it was
 *    closed before), and a closed handle may be given to the next open in
 *    the process (another thread's, say), whose session a second close
 *    would end;
 *  - throw a C++ exception, or longjmp, out of the callback. The library
 *    neither catches one nor undoes anything on its way past, so what
 *    follows is undefined: where GCC's run-time unwinds both sides (Linux,
 *    64-bit MinGW) the exception reaches the caller, but the session of a
 *    refusal or failure stays open and its receiver opens in no other
 *    session of the process; veltrix.dll's C++ run-time is its own, and
 *    another compiler's exception may end the program there. Catch
 *    everything inside the callback.
 * A 32-bit Windows program built with a default calling convention other
 * than C's declares its callback VELTRIX_CDECL (see veltrix/api.h). */
typedef void(VELTRIX_CDECL* veltrix_outcome_callback)(void* context, const struct veltrix_clear_result* result);

/* Opens the receiver at `path` (a device path as the listing gives it), or,
 * with a null or empty `path`, the one DNM_OpenDeviceA picks (0x2541 and
 * 0x254F first; the second listed when there are two or more). Reads its
 * device information, refuses a device that is no receiver, refuses while its
 * paired mouse answers, then clears, and closes it. Returns the outcome, and
 * fills `result` (may be null). `on_outcome` may be null. After
 * VELTRIX_NO_RECEIVER, veltrix_last_error() says why when the system gave a
 * reason (unless the callback made a call that emptied it).
 *
 * Threads, on Linux and Windows alike: receivers at different paths may be
 * cleared or looked at from several threads at once, each in a session of
 * its own (16 at most at a time); one receiver's wait holds up no other. A
 * receiver is in one session at a time: a second clear or look that names
 * it while the first holds it ends in VELTRIX_NO_RECEIVER. */
VELTRIX_API int32_t veltrix_clear_pairing(const char* path, struct veltrix_clear_result* result,
                                          veltrix_outcome_callback on_outcome, void* context);

/* What a clear would meet now, found without changing anything: the same open
 * and the same first two commands (device information, the mouse check); the
 * command that clears is never sent. */
struct veltrix_pairing_status {
    /* What a clear would end in: VELTRIX_CLEARED when it would go ahead, else
     * VELTRIX_NO_RECEIVER, _INFO_FAILED, _NOT_RECEIVER or _MOUSE_ON. */
    int32_t verdict;
    int32_t info_read;      /* 1: the device information is in `info` */
    uint8_t info[9];        /* byte 0 is the device kind: 0 for a receiver */
    int32_t mouse_asked;    /* 1: the mouse check was sent */
    int32_t mouse_answered; /* 1: a paired mouse answered it */
    char path[DEV_NAME_CHARS]; /* the device path of the session; "" when none opened */
};

/* Looks at the receiver `path` names (null or empty: as veltrix_clear_pairing
 * chooses), fills `status` and returns its verdict. */
VELTRIX_API int32_t veltrix_get_pairing_status(const char* path, struct veltrix_pairing_status* status);

/* An outcome's stable key, as the command line's JSON names it: "cleared",
 * "no_receiver", "info_failed", "not_receiver", "mouse_on", "clear_refused".
 * "" for a value that is no outcome. */
VELTRIX_API const char* veltrix_outcome_key(int32_t outcome);
/* Its text as the program shows it (Chinese, UTF-8); "" for no outcome. */
VELTRIX_API const char* veltrix_outcome_text(int32_t outcome);
/* Its meaning in English; "" for no outcome. */
VELTRIX_API const char* veltrix_outcome_english(int32_t outcome);

#ifdef __cplusplus
}
#endif

#endif
