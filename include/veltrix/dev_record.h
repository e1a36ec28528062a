/* The device options record: everything the port library needs to know to
 * give a device a port handle and to open it. The fields follow one another
 * in this order, each at the C compiler's natural alignment: on 32-bit
 * systems without gaps (reservedFn at offset 60, the record 324 bytes); on
 * 64-bit ones 4 bytes of padding before reservedFn (at offset 64, the record
 * 336 bytes). Other programs hand us records of this layout. */
#ifndef VELTRIX_DEV_RECORD_H
#define VELTRIX_DEV_RECORD_H

#include <stdint.h>

#include "veltrix/frame_parsers.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DEV_NAME_CHARS 256

typedef void(VELTRIX_CDECL* DevReservedFn)(void);

typedef struct DevRecord {
    int32_t devClass; /* 1, 2 and 3 are known to the device options set-up */
    int32_t devKind;  /* 1..12; 12 marks a "qvsoftkey" device */
    int32_t reserved0;
    int32_t portIndex; /* entry of the port table; the session slot number */
    int32_t unitNo;    /* unit number in generated names "%s[%d]" */
    int32_t nPort;     /* USB port for an open by location; 0 = not used */
    int32_t hubNo;     /* USB hub for an open by location; baud rate for UART kinds */
    uint32_t vid;      /* low 16 bits used */
    uint32_t pid;      /* low 16 bits used */
    int32_t reserved1;
    int32_t reserved2;
    int32_t reservedMs;
    int32_t rxTimeoutMs; /* wait for one input report; 0 means 2500 */
    int32_t reserved3;
    int32_t reserved4;
    DevReservedFn reservedFn;
    PkgFormateFn rxdFormate; /* the receive frame parser of the device's port */
    char devName[DEV_NAME_CHARS];
} DevRecord;

#ifdef __cplusplus
}
#endif

#endif
