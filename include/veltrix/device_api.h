/* The device API: find a Tavrin receiver, open it into a session, send it chip
 * commands, close it.
 *
 * Threads (since VELTRIX_1.2; the same rule in the Linux library and in
 * veltrix.dll): every function here may be called from any thread. Calls on
 * one session (one handle) run one after another: a second waits until the
 * first has ended, and a close waits for a command under way. Calls on
 * different sessions run at the same time: one receiver's receive wait (up
 * to seconds) holds up no other session. Opens, closes and the listing may
 * run beside all of them. Do not use a handle once it is closed: the next
 * open may be given the same one. veltrix_last_error() is each thread's own.
 *
 * Nothing keeps another process from opening the same receiver. */
#ifndef VELTRIX_DEVICE_API_H
#define VELTRIX_DEVICE_API_H

#include <stdint.h>

#include "veltrix/api.h"
#include "veltrix/ret_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sub-commands of DNM_FpcChip592Cmd; the command byte sent is 0x20 + subCmd. */
#define SUB_DEVICE_INFO 0   /* reply byte 0: 0 = the device is a receiver */
#define SUB_MOUSE_CHECK 1   /* succeeds while a paired mouse is on */
#define SUB_CLEAR_PAIRING 3 /* the receiver clears its pairing data */

/* DNM_FpcChip592Cmd: an answer arrived but is not this command's answer (its
 * length or echo byte is wrong). */
#define RET_CHIP_NOT_THIS_ANSWER 1

/* The nine result bytes of a chip command's answer (answer payload bytes 1..9).
 * For SUB_DEVICE_INFO, data[0] is the device kind (0: a receiver); the other
 * bytes are the firmware's own and carry no meaning the library relies on. */
typedef struct DNM_CHIP_REPLY {
    uint8_t data[9];
} DNM_CHIP_REPLY;

/* Lists the receivers, opens one of them into a free session and writes its
 * handle to *hDev. With two or more listed, the second one is opened (the
 * list is in the order PORT_GetusbPortDevNameA gives: on Linux hidraw node
 * order, a node's collections in descriptor order; on Windows SetupAPI's
 * order). To open another one, use DNM_OpenDevicePathA.
 * `selector` 1 looks for product 0x254F before the configured identifiers;
 * `pid` (may be null) receives the product identifier that produced the list,
 * or 0, also when the open then fails; *hDev is written only on success.
 * Returns 0, RET_SDK_NULL_PORT for a null hDev, or RET_SDK_BAD_HANDLE
 * when no session could be opened (nothing listed, every slot taken, the same
 * device already open, or the open failed). */
VELTRIX_API uint32_t DNM_OpenDeviceA(uint32_t* hDev, uint8_t selector, uint16_t* pid);

/* Opens the device of `path` (a devName from PORT_GetusbPortDevNameA, or a
 * device path from another listing) into a free session, as DNM_OpenDeviceA
 * opens the one it picks, and writes the handle to *hDev. It opens exactly
 * the interface the path names, or nothing: a name that is not a HID device
 * path ("", "garbage", "/dev/hidraw3"), a path of a device whose identifiers
 * are not a receiver's, and a path no interface has now all fail, and
 * veltrix_last_error() says which. `pid` (may be null) receives the product
 * identifier the path names. Returns 0, RET_SDK_NULL_PORT for a null hDev or
 * path, or RET_SDK_BAD_HANDLE when no session could be opened (the path does
 * not open, every slot is taken, or the device is already open). On failure
 * *hDev and *pid are left as they were. Interface VELTRIX_1.1. */
VELTRIX_API uint32_t DNM_OpenDevicePathA(uint32_t* hDev, const char* path, uint16_t* pid);

/* Copies the path the session of `hDev` was opened with, and its zero, into
 * the caller's buffer of `size` bytes. Returns 0; RET_SDK_NULL_PORT for a
 * null buffer; RET_SDK_BAD_HANDLE when `hDev` designates no open session;
 * RET_SDK_BUFFER_SMALL when the path and its zero do not fit (nothing is
 * written then). Interface VELTRIX_1.1. */
VELTRIX_API uint32_t DNM_GetDevicePathA(uint32_t hDev, char* path, uint32_t size);

/* Closes the session (and its device). Returns RET_SDK_BAD_HANDLE for 0;
 * otherwise 0, also for a handle of no open session. */
VELTRIX_API uint32_t DNM_CloseDevice(uint32_t hDev);

/* Sends chip command 0x20 + subCmd to the device of `hDev` and waits for its
 * answer (up to the port's receive wait, 2.5 to 4 s per report). On 0 the
 * nine result bytes are in *reply (the caller's); on any other result *reply
 * is left as it was. Results: 0; RET_SDK_BAD_HANDLE (0 handle);
 * RET_LINK_NO_SLOT / RET_LINK_SLOT_FREE (no such session, or closed);
 * RET_SDK_NULL_PORT (null reply); RET_SDK_BAD_PARAM (subCmd above 0xDF);
 * RET_SEND_FAIL (the request could not be sent); a transport code such as
 * RET_DRIVER_TIMEOUT; RET_SDK_FORMATE_FAIL (a malformed answer);
 * RET_DEVICE_STATUS_BASE + status (the device refused); RET_CHIP_NOT_THIS_ANSWER. */
VELTRIX_API uint32_t DNM_FpcChip592Cmd(uint32_t hDev, DNM_CHIP_REPLY* reply, uint32_t subCmd);

#ifdef __cplusplus
}
#endif

#endif
