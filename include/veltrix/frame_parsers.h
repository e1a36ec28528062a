/* The receive-side frame parsers, exported by name so other programs can feed
 * them the chunks they read from a receiver, and the shape every parser has
 * (the port library's transports take one in a device options record).
 *
 * A parser is fed the chunks a transport reads. It reassembles one frame in
 * the caller's buffer and says how many bytes are still missing (positive),
 * that the frame is complete (0), or that it refuses the frame (negative).
 *
 * Calling order: reset the assembly before each frame (one call with
 * chunkLen 0, or set *frameLen to 0 yourself), then one call per chunk in
 * arrival order until the result is 0 (complete) or negative (refused). The
 * caller owns the frame buffer and must offer the size given below; null
 * pointers are refused with -0x40005. The parsers keep no state of their own
 * beyond the caller's buffer and length, except pkgAtRxdFormate (see there). */
#ifndef VELTRIX_FRAME_PARSERS_H
#define VELTRIX_FRAME_PARSERS_H

#include <stdint.h>

#include "veltrix/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The port calls the parser of a device options record with C's calling
 * convention (see veltrix/api.h): a program's own is declared VELTRIX_CDECL. */
typedef int32_t(VELTRIX_CDECL* PkgFormateFn)(const uint8_t* chunk, uint32_t chunkLen, uint8_t* frame,
                                             uint32_t* frameLen);

/* Size of the assembly buffer each parser needs. */
#define PKG_FRAME_BUFFER_SIZE 2048
#define PKG_BOOT_FRAME_BUFFER_SIZE 259
/* pkgAtRxdFormate keeps at most PKG_AT_BUFFER_SIZE - 1 text bytes and a zero
 * after them; a response that would grow beyond that is refused. */
#define PKG_AT_BUFFER_SIZE 1024

/* Link frames: reassembles and verifies. Returns 0 for a complete, valid
 * frame; the number of bytes still missing; -0x40004 when the header announces
 * more than 2038 payload bytes (assembly back to hunting); -0x40006 when a
 * complete frame has a wrong head, check value or tail. */
VELTRIX_API int32_t pkgRxdFormate(const uint8_t* chunk, uint32_t chunkLen, uint8_t* frame, uint32_t* frameLen);
/* Boot-mode frames: AA, one byte, body length N, one byte, N body bytes; no
 * check value, no tail. */
VELTRIX_API int32_t pkgRxdHidBootFormate(const uint8_t* chunk, uint32_t chunkLen, uint8_t* frame,
                                         uint32_t* frameLen);
/* AT-style text responses, line by line; a first line containing "[AT]OK" is
 * an acknowledgement and is dropped. Only one response can be collected at a
 * time in a process (a process-wide flag; not thread-safe). Returns 1 while
 * waiting, 0 when the response line is there, -0x40004 when the response would
 * not fit PKG_AT_BUFFER_SIZE. */
VELTRIX_API int32_t pkgAtRxdFormate(const uint8_t* chunk, uint32_t chunkLen, uint8_t* frame, uint32_t* frameLen);

#ifdef __cplusplus
}
#endif

#endif
