/* Why a call failed, in words (interface VELTRIX_1.1).
 *
 * None of these returns a null pointer, and the caller must not free or
 * change what they return. The names and meanings of codes are static text;
 * veltrix_last_error's is the calling thread's own and changes with its next
 * call of the library. */
#ifndef VELTRIX_ERRORS_H
#define VELTRIX_ERRORS_H

#include <stdint.h>

#include "veltrix/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The name of a return code as veltrix/ret_codes.h and veltrix/device_api.h
 * spell it ("RET_SDK_BAD_HANDLE"; "RET_DRIVER_OK" for 0), for every code they
 * define. A device status beyond the RET_PRD_ codes reads "RET_DEVICE_STATUS";
 * anything else "unknown code". */
VELTRIX_API const char* veltrix_ret_name(uint32_t code);

/* What the code means, in one English sentence without a final stop
 * ("the device handle is 0"); "unknown code" for a code no header defines. */
VELTRIX_API const char* veltrix_ret_text(uint32_t code);

/* The last failure the library met outside itself, with the call, the
 * system's text and what it concerned: "open /dev/hidraw3: Permission denied",
 * or a setting it could not use ("VELTRIX_SM4_KEY: not 32 hexadecimal digits;
 * the default is used"). The calling thread's own (since VELTRIX_1.2;
 * process-wide before). Each call of the device API (DNM_*, but for
 * DNM_GetDevicePathA), of the port library's open, send, receive and listing
 * (PORT_*), of the monitor's open and next, of veltrix_list_hid_interfaces
 * and of the clear and the look (veltrix/clear.h) begins by emptying it:
 * read it right after the call that failed, on the same thread. "" then
 * means the call met nothing outside the library that it could name (a
 * receiver that did not answer in time, say). The listing looks at every
 * HID interface, so after a listing it may name an interface the listing
 * passed over. PORT_GetLastError keeps its empty text. */
VELTRIX_API const char* veltrix_last_error(void);

#ifdef __cplusplus
}
#endif

#endif
