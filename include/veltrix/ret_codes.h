/* Return codes shared by every layer of the device stack.
 *
 * A code is 32 bits: 0 is success everywhere; otherwise the upper half-word
 * names the layer that failed and the lower half-word the kind of failure, so a
 * caller can pass a lower layer's code up unchanged or replace it with its own.
 * Plain macros so that C programs driving a receiver through the exported port
 * functions can include this header too. */
#ifndef VELTRIX_RET_CODES_H
#define VELTRIX_RET_CODES_H

/* Layer 0x1: device-side failures of production operations; also the values
 * that device status words 1..7 turn into (0x10000 + status). */
#define RET_PRD_VERIFY_PIN_E 0x10001
#define RET_PRD_ERASE_FLASH_ 0x10002
#define RET_PRD_WRITE_FLASH_ 0x10003
#define RET_PRD_WRITE_CRC_ER 0x10004
#define RET_PRD_CHECK_CRC_ER 0x10005
#define RET_PRD_WRITE_SECURI 0x10006
#define RET_PRD_RUN_APP_ERRO 0x10007

/* Layer 0x2: port library and USB HID transport. */
#define RET_DRIVER_OK 0x00000
#define RET_DRIVER_DEV_NOT_EXIST 0x20001
#define RET_DRIVER_DEV_NOT_OPENED 0x20002
#define RET_DRIVER_TIMEOUT 0x20003
#define RET_DRIVER_SEND_EMPTY 0x20004
#define RET_DRIVER_RECV_EMPTY 0x20005
#define RET_DRIVER_NULLPORT 0x20006
#define RET_DRIVER_MEMORY 0x20007
#define RET_DRIVER_UNSPORT_TYPE 0x20008
#define RET_DRIVER_BAD_PARAM 0x20009
#define RET_DRIVER_FORMAT_ERROR 0x2000A

/* Layer 0x3: link layer and session look-up. */
#define RET_LINK_DEV_NOT_OPE 0x30001
#define RET_LINK_BAD_LRC 0x30002
#define RET_LINK_TIMEOUT 0x30003
#define RET_LINK_BAD_SEQ 0x30004
#define RET_LINK_BAD_LEN 0x30005
#define RET_LINK_BAD_PROTOCO 0x30006
#define RET_LINK_SEND_EMPTY 0x30007
#define RET_LINK_RECV_EMPTY 0x30008
#define RET_LINK_NULLPORT 0x30009
#define RET_LINK_MEMORY 0x3000A
#define RET_LINK_UNSPORT_TYP 0x3000B
#define RET_LINK_BAD_PARAM 0x3000C
/* The device handle designates no session slot. */
#define RET_LINK_NO_SLOT 0x3000D
/* The handle's session slot is free: the device was closed. */
#define RET_LINK_SLOT_FREE 0x3000E

/* Layer 0x4: packet framing. The frame parsers return these negated. */
#define RET_PKG_BAD_PARAM 0x40001
#define RET_PKG_BAD_HANDLE 0x40002
#define RET_PKG_BAD_FUNCTION 0x40003
#define RET_PKG_FORMAT_ERROR 0x40004
#define RET_PKG_NULL_PORT 0x40005
#define RET_PKG_BAD_LRC 0x40006
#define RET_PKG_COMM_FAIL 0x40007

/* Layer 0x5: reserved for the command layer; nothing here returns them. */
#define RET_CMD_BAD_PARAM 0x50001
#define RET_CMD_BAD_HANDLE 0x50002
#define RET_CMD_BAD_FUNCTION 0x50003
#define RET_CMD_NULL_PORT 0x50004

/* Layer 0x6: device API. */
#define RET_SDK_BAD_PARAM 0x60001
#define RET_SDK_BAD_HANDLE 0x60002
#define RET_SDK_BAD_FUNCTION 0x60003
#define RET_SDK_NULL_PORT 0x60004
#define RET_SDK_FILE_ERROR 0x60005
#define RET_SDK_ERROR 0x60006
#define RET_SDK_BUFFER_SMALL 0x60007
#define RET_SDK_FORMATE_FAIL 0x60008
#define RET_SDK_APPLY_SRC_FAIL 0x60009

/* Layer 0x7: reserved for applications; nothing here returns them. */
#define RET_APP_BAD_PARAM 0x70001
#define RET_APP_BAD_HANDLE 0x70002
#define RET_APP_BAD_FUNCTION 0x70003
#define RET_APP_NULL_PORT 0x70004
#define RET_APP_FILE_ERROR 0x70005
#define RET_APP_ERROR 0x70006

/* Reserved for the fingerprint operations of the same device family. */
#define ERF_WAITE_OUTTIME 0x18
#define ERF_WARRING_LEAVE 0x19

/* The command transaction's send of the request frame failed, whatever the
 * link's own code was. */
#define RET_SEND_FAIL 0x0A000100

/* A non-zero device status word reaches the caller as this base plus the
 * status, so statuses 1..7 read as the RET_PRD_ codes. */
#define RET_DEVICE_STATUS_BASE 0x10000

/* What the frame parsers return when they refuse a frame. */
#define PKG_RESULT_FORMAT_ERROR (-RET_PKG_FORMAT_ERROR)
#define PKG_RESULT_BAD_LRC (-RET_PKG_BAD_LRC)

/* The serial path reports every failure as -1, with no finer code. */
#define RET_SERIAL_FAIL (-1)

#endif
