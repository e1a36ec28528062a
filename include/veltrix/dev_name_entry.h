/* One entry of a device-name list: a device path (or "COMM" in serial mode)
 * and a nickname "Nick_%02d". Entry i starts at byte 288 * i; a list holds at
 * most 16 entries (4608 bytes). */
#ifndef VELTRIX_DEV_NAME_ENTRY_H
#define VELTRIX_DEV_NAME_ENTRY_H

#ifdef __cplusplus
extern "C" {
#endif

#define DEV_NAME_LIST_MAX 16

typedef struct devNameEntry {
    char devName[256];
    char nickName[32];
} devNameEntry;

#ifdef __cplusplus
}
#endif

#endif
