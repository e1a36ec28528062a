/* The port library's exported functions: other programs drive a receiver
 * through them, and the device sessions reach their port through them. Every
 * pointer argument is checked: a null (or, in USB mode, unknown) port handle,
 * record, buffer or count gives a return code.
 *
 * Port handles point into a process-wide table of 17 port objects made at the
 * first call that needs them (USB mode, or serial mode when the test
 * configuration says so) and valid until the process ends; they are never
 * freed. Buffers are always the caller's.
 *
 * Threads (since VELTRIX_1.2; the same rule in the Linux library and in
 * veltrix.dll): the listing functions (PORT_GetusbPortDevName,
 * PORT_GetusbPortDevNameEx, PORT_GetusbPortDevNameA) may be called from any
 * thread at any time. The others keep rules of their own: they act on one
 * port object without a lock, so call them for a port from one thread at a
 * time, and not for a port a device session holds (port n belongs to session
 * slot n, 16 to none); different ports may be used from different threads at
 * once. Each port keeps its own receive wait, set by its own opens. */
#ifndef VELTRIX_PORT_API_H
#define VELTRIX_PORT_API_H

#include <stdint.h>

#include "veltrix/api.h"
#include "veltrix/dev_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The port handle for the record's portIndex (outside 0..15: the shared entry
 * 16), prepared from the record (copied; the caller keeps its record). Null
 * for a null record. In serial mode every record gets the one serial port. */
VELTRIX_API void* PORT_GetPortHandle(DevRecord* record);
/* Opens the handle's device as its record says (by device path, by hub and
 * port, or by vendor/product/interface). 0, RET_DRIVER_NULLPORT for a handle
 * that is not the table's, RET_DRIVER_DEV_NOT_EXIST when nothing opens;
 * -1 in serial mode when the COM port cannot be opened. */
VELTRIX_API int32_t PORT_Open(void* hPort);
/* Closes the handle's device; 0 (also when it was not open), or
 * RET_DRIVER_NULLPORT. */
VELTRIX_API int32_t PORT_Close(void* hPort);
/* Sends `len` bytes (one link frame) as output reports. On 0, *sent is `len`;
 * otherwise 0 and the code: RET_DRIVER_NULLPORT, RET_DRIVER_SEND_EMPTY (null
 * data), RET_DRIVER_DEV_NOT_OPENED, RET_DRIVER_TIMEOUT (a report write
 * failed), RET_DRIVER_UNSPORT_TYPE (report lengths the transport cannot
 * carry); -1 for any failure in serial mode. */
VELTRIX_API int32_t PORT_txd(void* hPort, const uint8_t* data, int32_t len, uint32_t* sent);
/* Receives one whole verified frame into `buffer` (the caller's, at least
 * PKG_FRAME_BUFFER_SIZE bytes of veltrix/frame_parsers.h, 2048; `len` is not
 * used) and its length into *received. 0, RET_DRIVER_NULLPORT,
 * RET_DRIVER_TIMEOUT (nothing, or not a whole frame, came in time),
 * RET_DRIVER_FORMAT_ERROR (the frame parser refused what came); -1 for any
 * failure in serial mode. */
VELTRIX_API int32_t PORT_rxd(void* hPort, uint8_t* buffer, int32_t len, uint32_t* received);
/* PORT_txd, then PORT_rxd into `buffer` (PKG_FRAME_BUFFER_SIZE bytes). */
VELTRIX_API int32_t PORT_rxdAndRxd(void* hPort, const uint8_t* data, int32_t len, uint8_t* buffer, uint32_t* received);
/* 1 while the handle's HID device is open and still answers with its
 * identifiers, else 0. */
VELTRIX_API int32_t PORT_getState(void* hPort);
/* Writes "1.0.2" and its zero (6 bytes) into the caller's buffer; nothing
 * for null. */
VELTRIX_API void PORT_GetSoftVersion(char* version);
/* Always the empty text (static, not to be freed): no operation records error
 * details. */
VELTRIX_API const char* PORT_GetLastError(void);

/* Device-name lists: write devNameEntry records into the caller's buffer,
 * which must hold 16 entries (4608 bytes; no size is taken, a smaller buffer is
 * the caller's risk), and return how many were written, 0 to 16; nothing is
 * written when nothing is listed. Receivers are searched by the identifier
 * table (built in, or the working configuration wystFile.ini in the current
 * directory), the first table row that finds devices deciding the list; on
 * Linux in hidraw node order, a node's collections in descriptor order. In
 * serial mode the list is the one name "COMM". The `reserved` arguments are
 * ignored (pass 0); the plain and Ex forms are the same listing without the
 * 0x254F try, kept under both names for programs written for either. */
VELTRIX_API int32_t PORT_GetusbPortDevNameEx(int32_t reserved, char* list, int32_t reserved2);
VELTRIX_API int32_t PORT_GetusbPortDevName(int32_t reserved, char* list);
/* The same, trying product 0x254F first when tryPid254F is non-zero; *pid (may
 * be null) receives the product identifier that produced the list, or 0. */
VELTRIX_API int32_t PORT_GetusbPortDevNameA(int32_t reserved, char* list, uint8_t tryPid254F, uint16_t* pid);

#ifdef __cplusplus
}
#endif

#endif
