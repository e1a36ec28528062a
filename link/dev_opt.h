/* The table of device operations through which a link reaches its port. The
 * operations are plain function pointers so the table can be copied by value;
 * a table whose fields are all zero stands for no table. */
#ifndef VELTRIX_LINK_DEV_OPT_H
#define VELTRIX_LINK_DEV_OPT_H

#include <stdint.h>

#include "veltrix/dev_record.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t (*DevOpenFn)(void* hPort);
typedef int32_t (*DevCloseFn)(void* hPort);
/* Sends one buffer; reports the count sent. */
typedef int32_t (*DevTxdFn)(void* hPort, const uint8_t* data, int32_t len, uint32_t* sent);
/* Receives one packet into a buffer of 2048 bytes; reports the count received. */
typedef int32_t (*DevRxdFn)(void* hPort, uint8_t* buffer, int32_t len, uint32_t* received);

typedef struct devOpt {
    void* hPort;
    DevOpenFn openDev;
    DevCloseFn closeDev; /* may be null */
    DevTxdFn txdPkg;
    DevRxdFn rxdPkg;
    DevRecord devOption;
} devOpt;

#ifdef __cplusplus
}
#endif

#endif
