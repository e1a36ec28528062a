// Return codes in words: their names as the headers spell them and what each
// means, and the last failure the library met outside itself.
#include <cstdint>

#include "common/last_error.h"
#include "veltrix/device_api.h"
#include "veltrix/errors.h"
#include "veltrix/frame_parsers.h"
#include "veltrix/ret_codes.h"

namespace {

// One row of the table that find() searches. The name and the text are string literals, so the
// pointers handed to callers need no freeing and do not change from call to call.
struct Code {
    // Unsigned, as the public functions take it, so a row and a caller's code compare without any
    // conversion of sign.
    uint32_t code;
    // The constant's own spelling, made from the CODE argument, so it cannot differ from the
    // identifier the row was built with.
    const char* name;
    // A phrase without a capital or a full stop; new rows should keep that form, since callers may
    // set it inside a sentence of their own.
    const char* text;
};

// Builds a row from the constant's identifier. The # operator takes the argument as it is written,
// so the name stays the identifier even if the constant is itself a macro, while the cast uses its
// value. The cast also lets a constant of a signed type stand inside the braces, where a negative
// value would otherwise be refused as narrowing: -1 would become 0xFFFFFFFF.
#define CODE(name, text) \
    { static_cast<uint32_t>(name), #name, text }

// Every code the public headers define. Where two names share a value (the
// reserved layers' codes never do), the first one stands.
const Code CODES[] = {
    CODE(RET_DRIVER_OK, "success"),
    CODE(RET_CHIP_NOT_THIS_ANSWER, "an answer arrived but it is not this chip command's answer"),
    CODE(RET_PRD_VERIFY_PIN_E, "the device refused with status 1 (PIN verification)"),
    CODE(RET_PRD_ERASE_FLASH_, "the device refused with status 2 (flash erase)"),
    CODE(RET_PRD_WRITE_FLASH_, "the device refused with status 3 (flash write)"),
    CODE(RET_PRD_WRITE_CRC_ER, "the device refused with status 4 (CRC write)"),
    CODE(RET_PRD_CHECK_CRC_ER, "the device refused with status 5 (CRC check)"),
    CODE(RET_PRD_WRITE_SECURI, "the device refused with status 6 (security write)"),
    CODE(RET_PRD_RUN_APP_ERRO, "the device refused with status 7 (running the application)"),
    CODE(RET_DRIVER_DEV_NOT_EXIST, "no such device is attached, or it cannot be opened"),
    CODE(RET_DRIVER_DEV_NOT_OPENED, "the port's device is not open"),
    CODE(RET_DRIVER_TIMEOUT, "no answer arrived within the receive wait"),
    CODE(RET_DRIVER_SEND_EMPTY, "nothing was sent"),
    CODE(RET_DRIVER_RECV_EMPTY, "nothing was received"),
    CODE(RET_DRIVER_NULLPORT, "a required pointer argument of the port function is null"),
    CODE(RET_DRIVER_MEMORY, "the port library ran out of room"),
    CODE(RET_DRIVER_UNSPORT_TYPE, "the port type is not supported"),
    CODE(RET_DRIVER_BAD_PARAM, "an argument of the port function is out of range"),
    CODE(RET_DRIVER_FORMAT_ERROR, "the data received is not in the expected form"),
    CODE(RET_LINK_DEV_NOT_OPE, "the link's device is not open"),
    CODE(RET_LINK_BAD_LRC, "a frame's check value is wrong"),
    CODE(RET_LINK_TIMEOUT, "the link timed out"),
    CODE(RET_LINK_BAD_SEQ, "an answer carries another sequence number"),
    CODE(RET_LINK_BAD_LEN, "a frame's length is wrong"),
    CODE(RET_LINK_BAD_PROTOCO, "a frame breaks the link protocol"),
    CODE(RET_LINK_SEND_EMPTY, "the link sent nothing"),
    CODE(RET_LINK_RECV_EMPTY, "the link received nothing"),
    CODE(RET_LINK_NULLPORT, "the link has no port"),
    CODE(RET_LINK_MEMORY, "the link ran out of room"),
    CODE(RET_LINK_UNSPORT_TYP, "the link does not support this device type"),
    CODE(RET_LINK_BAD_PARAM, "an argument of the link is out of range"),
    CODE(RET_LINK_NO_SLOT, "the device handle designates no session"),
    CODE(RET_LINK_SLOT_FREE, "the handle's session is closed"),
    CODE(RET_PKG_BAD_PARAM, "an argument of the frame parser is out of range"),
    CODE(RET_PKG_BAD_HANDLE, "the frame parser was given a bad handle"),
    CODE(RET_PKG_BAD_FUNCTION, "the frame parser was asked for something it does not do"),
    CODE(RET_PKG_FORMAT_ERROR, "the frame is malformed"),
    CODE(RET_PKG_NULL_PORT, "the frame parser was given a null buffer"),
    CODE(RET_PKG_BAD_LRC, "the frame's check value is wrong"),
    CODE(RET_PKG_COMM_FAIL, "the frame could not be exchanged"),
    CODE(RET_CMD_BAD_PARAM, "reserved for the command layer: bad argument"),
    CODE(RET_CMD_BAD_HANDLE, "reserved for the command layer: bad handle"),
    CODE(RET_CMD_BAD_FUNCTION, "reserved for the command layer: bad function"),
    CODE(RET_CMD_NULL_PORT, "reserved for the command layer: no port"),
    CODE(RET_SDK_BAD_PARAM, "an argument of the device API is out of range"),
    CODE(RET_SDK_BAD_HANDLE, "the device handle is 0, or no session could be opened"),
    CODE(RET_SDK_BAD_FUNCTION, "the device API was asked for something it does not do"),
    CODE(RET_SDK_NULL_PORT, "a required pointer argument of the device API is null"),
    CODE(RET_SDK_FILE_ERROR, "a file of the device API could not be used"),
    CODE(RET_SDK_ERROR, "the device API failed"),
    CODE(RET_SDK_BUFFER_SMALL, "the caller's buffer is too small"),
    CODE(RET_SDK_FORMATE_FAIL, "the device's answer is malformed"),
    CODE(RET_SDK_APPLY_SRC_FAIL, "the device API could not get what it needed"),
    CODE(RET_APP_BAD_PARAM, "reserved for applications: bad argument"),
    CODE(RET_APP_BAD_HANDLE, "reserved for applications: bad handle"),
    CODE(RET_APP_BAD_FUNCTION, "reserved for applications: bad function"),
    CODE(RET_APP_NULL_PORT, "reserved for applications: no port"),
    CODE(RET_APP_FILE_ERROR, "reserved for applications: file error"),
    CODE(RET_APP_ERROR, "reserved for applications: failure"),
    CODE(ERF_WAITE_OUTTIME, "reserved for fingerprint operations: waiting timed out"),
    CODE(ERF_WARRING_LEAVE, "reserved for fingerprint operations: the finger left"),
    CODE(RET_SEND_FAIL, "the request could not be sent"),
    CODE(RET_DEVICE_STATUS_BASE, "the base of the device status codes; never returned itself"),
    CODE(PKG_RESULT_FORMAT_ERROR, "the frame parser refused a malformed frame"),
    CODE(PKG_RESULT_BAD_LRC, "the frame parser refused a frame whose check value is wrong"),
    CODE(RET_SERIAL_FAIL, "the serial port operation failed"),
};

#undef CODE

// Searches from the top and stops at the first match, so the order of the rows decides which name
// a shared value gets.
const Code* find(uint32_t code) {
    // The loop variable has to be a reference: the address returned is that of the row in the
    // table, while a copy would be gone when the loop ends.
    for (const Code& c : CODES)
        if (c.code == code) return &c;
    // Null says only that the code has no row. It may still be a device status, so both callers
    // ask deviceStatus() next.
    return nullptr;
}

// Device statuses beyond those with names of their own.
bool deviceStatus(uint32_t code) { return code > RET_DEVICE_STATUS_BASE && code <= RET_DEVICE_STATUS_BASE + 0xFFFF; }

// Shared by the name and the text look-up, so an unknown code reads the same from both and neither
// returns null.
constexpr const char* UNKNOWN = "unknown code";

}  // namespace

// Looks for an exact row first, then for the range of device statuses. DNM_CMD::getRet() forms
// such a code as RET_DEVICE_STATUS_BASE plus the status word, so a status of 0x1234 without a row
// of its own comes out as RET_DEVICE_STATUS. The base alone lies outside the range but has its own
// row.
extern "C" const char* veltrix_ret_name(uint32_t code) {
    // This must come before the range test: a device status that has a row also lies in the range
    // and would lose its own name.
    if (const Code* c = find(code)) return c->name;
    return deviceStatus(code) ? "RET_DEVICE_STATUS" : UNKNOWN;
}

// Follows the same order as veltrix_ret_name(), so name and text describe the same row. The
// general device text is fixed and holds no number; a caller that wants to show the status has to
// take it from the code.
extern "C" const char* veltrix_ret_text(uint32_t code) {
    if (const Code* c = find(code)) return c->text;
    return deviceStatus(code) ? "the device refused with the status word in the code's lower half" : UNKNOWN;
}

// Independent of any return code: it passes on the failure text kept by the library.
// veltrix_monitor_open() and veltrix_monitor_next() clear that text on entry, so read it before
// calling either again.
extern "C" const char* veltrix_last_error(void) { return veltrix::lastFailure(); }
