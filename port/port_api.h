/* The port library's exported functions: other programs drive a receiver
 * through them, and the device sessions reach their port through them. Every
 * pointer argument is checked: a null (or, in USB mode, unknown) port handle,
 * record, buffer or count gives a return code. */
#ifndef VELTRIX_PORT_PORT_API_H
#define VELTRIX_PORT_PORT_API_H

#include <stdint.h>

#include "common/dev_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The port handle for the record's portIndex (outside 0..15: the shared entry
 * 16), prepared from the record. Null for a null record. */
void* PORT_GetPortHandle(DevRecord* record);
int32_t PORT_Open(void* hPort);
int32_t PORT_Close(void* hPort);
int32_t PORT_txd(void* hPort, const uint8_t* data, int32_t len, uint32_t* sent);
/* `buffer` holds 2048 bytes; `len` is not used. */
int32_t PORT_rxd(void* hPort, uint8_t* buffer, int32_t len, uint32_t* received);
int32_t PORT_rxdAndRxd(void* hPort, const uint8_t* data, int32_t len, uint8_t* buffer, uint32_t* received);
/* 1 while the handle's HID device is open and still answers with its identifiers. */
int32_t PORT_getState(void* hPort);
/* Writes "1.0.2" and its zero (6 bytes). */
void PORT_GetSoftVersion(char* version);
/* Always the empty text: no operation records error details. */
const char* PORT_GetLastError(void);

/* Device-name lists (devNameEntry records); the buffer must hold 16 entries. */
int32_t PORT_GetusbPortDevNameEx(int32_t reserved, char* list, int32_t reserved2);
int32_t PORT_GetusbPortDevName(int32_t reserved, char* list);
int32_t PORT_GetusbPortDevNameA(int32_t reserved, char* list, uint8_t tryPid254F, uint16_t* pid);

#ifdef __cplusplus
}
#endif

#endif
