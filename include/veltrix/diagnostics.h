/* What a support tool shows beside the receivers (interface VELTRIX_1.3):
 * every HID interface of the machine as the library sees it, the trace of
 * reports and frames, and a setting the library could not use. */
#ifndef VELTRIX_DIAGNOSTICS_H
#define VELTRIX_DIAGNOSTICS_H

#include <stdint.h>

#include "veltrix/api.h"
#include "veltrix/dev_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One HID interface (a top-level collection, as Windows counts them). Texts
 * end in a zero; the report lengths include the report-ID byte, as Windows
 * gives them. The caller's array holds them one after another, so the
 * record keeps the size and layout it has in VELTRIX_1.3: more to tell about
 * an interface will come with a new function and a record of its own. */
struct veltrix_hid_interface {
    /* As DNM_OpenDevicePathA takes it; "" when the system could not describe
     * the interface (on Linux: a report descriptor not understood; `node`
     * then says which). */
    char path[DEV_NAME_CHARS];
    char node[64];  /* Linux: the hidraw node ("/dev/hidraw3"); "" on Windows */
    char name[128]; /* the device's product string in UTF-8; "" when it has none */
    uint16_t vid;
    uint16_t pid;
    uint16_t version;
    uint16_t usage_page;
    uint16_t usage;
    uint16_t input_report_length;
    uint16_t output_report_length;
    uint16_t feature_report_length;
    /* 1 when the identifiers, usage and lengths above were read; 0 when only
     * the path (or node) is known. */
    int32_t described;
    /* 1 when this process may open it for reading and writing (the system's
     * permissions; a keyboard or mouse the system keeps for itself is 0). */
    int32_t openable;
};

/* Writes up to `capacity` records into `list` (may be null for 0), in the
 * listing's order (on Linux: hidraw node order, a node's collections in
 * descriptor order; on Windows, SetupAPI's), and returns how many interfaces
 * there are, which may be more than `capacity`: call again with room for
 * them. Nothing is sent to any device. -1 when the system's list cannot be
 * had (veltrix_last_error says why). */
VELTRIX_API int32_t veltrix_list_hid_interfaces(struct veltrix_hid_interface* list, int32_t capacity);

/* Turns the trace on (non-zero) or off: one line per report, frame and
 * session event on standard error, with the milliseconds since it was turned
 * on. Key material is never traced. Process-wide. */
VELTRIX_API void veltrix_set_trace(int32_t on);

/* The name of a setting that is set but could not be used
 * ("VELTRIX_SM4_KEY": not 32 hexadecimal digits), in which case the library
 * uses its default; null when every setting is usable. Read once. */
VELTRIX_API const char* veltrix_setting_problem(void);

#ifdef __cplusplus
}
#endif

#endif
