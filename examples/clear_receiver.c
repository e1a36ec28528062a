/* Clears a Tavrin receiver's pairing data as the Veltrix program does: the
 * receiver at the path given (as list_receivers prints it), or the one the
 * device API picks. The outcome is printed the moment the library knows it,
 * as a window would show it.
 *
 *   cc clear_receiver.c $(pkg-config --cflags --libs veltrix) -o clear_receiver
 *   ./clear_receiver ['\\?\hid#vid_2541&pid_2547#...']
 *
 * Exit status: the outcome (0 cleared, 1 no receiver, 2 the device information
 * could not be read, 3 not a receiver, 4 the paired mouse is on, 5 refused). */
#include <stdio.h>

#include <veltrix/veltrix.h>

/* VELTRIX_CDECL: C's calling convention, whatever the compiler's default (a
 * 32-bit Windows program built with /Gz needs it said). */
static void VELTRIX_CDECL show(void* context, const struct veltrix_clear_result* result) {
    (void)context;
    printf("%s: %s (%s)\n", result->path[0] != '\0' ? result->path : "-", veltrix_outcome_key(result->outcome),
           veltrix_outcome_english(result->outcome));
}

int main(int argc, char** argv) {
    struct veltrix_clear_result result;
    int32_t outcome = veltrix_clear_pairing(argc > 1 ? argv[1] : NULL, &result, show, NULL);
    if (outcome == VELTRIX_NO_RECEIVER && veltrix_last_error()[0] != '\0')
        fprintf(stderr, "%s\n", veltrix_last_error());
    return outcome;
}
