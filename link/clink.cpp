/*
 * Carries frames between a session and its port by calling the function pointers of a copied
 * operations table. The calls go linkSetup, linkf_openDev, then a send before a receive, because
 * transfers are refused until an open succeeds and a receive hands the port the last send's
 * length. Codes from the port pass up unchanged apart from the cast to unsigned, so -1 arrives as
 * 0xFFFFFFFF.
 */
#include "link/clink.h"

#include <cstring>

#include "common/trace.h"
#include "link/link_frame.h"
#include "veltrix/ret_codes.h"

CLink::CLink() : devOpt{}, opened(false), txBuf(nullptr), txLen(0), rxBuf(nullptr), lastLen(0) {}

CLink::~CLink() { linkReset(); }

// Calls closeDev even when the open failed or never ran; the zeroed table makes a repeated call,
// such as the destructor's, skip it.
void CLink::linkReset() {
    if (devOpt.closeDev != nullptr) devOpt.closeDev(devOpt.hPort);
    std::memset(&devOpt, 0, sizeof devOpt);
    opened = false;
}

namespace {

// A frame as the trace shows it: its header decoded, the payload's length.
void traceFrame(const char* what, const uint8_t* frame, int32_t len) {
    if (!veltrix::traceOn) return;
    if (len < static_cast<int32_t>(PKG_OVERHEAD)) {
        VELTRIX_TRACE("%s: %d bytes, shorter than a frame", what, len);
        return;
    }
    VELTRIX_TRACE("%s frame: seq %u, command 0x%02x, mode %u, payload %d bytes", what, frame[PKG_OFF_SEQ],
                  frame[PKG_OFF_CMD], frame[PKG_OFF_MOD], len - static_cast<int32_t>(PKG_OVERHEAD));
}

}  // namespace

uint32_t CLink::linkSetup(const ::devOpt& table) {
    devOpt = table;
    return RET_DRIVER_OK;
}

uint32_t CLink::linkf_openDev() {
    opened = true;
    txLen = 0;
    lastLen = 0;
    // An empty table cannot open anything; treat it like a port that is not there.
    const int32_t result = devOpt.openDev != nullptr ? devOpt.openDev(devOpt.hPort) : RET_LINK_NULLPORT;
    if (result != 0) opened = false;
    VELTRIX_TRACE("link open: %d", result);
    return static_cast<uint32_t>(result);
}

uint32_t CLink::linkf_txd_buff(uint32_t mode, const uint8_t* data, int32_t len) {
    if (data == nullptr || len <= 0 || !opened) return RET_LINK_BAD_PARAM;
    if (mode != 0) return RET_LINK_UNSPORT_TYP;
    if (devOpt.txdPkg == nullptr) return RET_LINK_NULLPORT;
    txLen = len;
    txBuf = data;
    traceFrame("link send", data, len);
    return static_cast<uint32_t>(devOpt.txdPkg(devOpt.hPort, data, len, &lastLen));
}

uint32_t CLink::linkf_rxd_buff(uint32_t mode, uint8_t* buffer, int32_t* len) {
    if (buffer == nullptr || len == nullptr || !opened) return RET_LINK_BAD_PARAM;
    if (mode != 0) return RET_LINK_UNSPORT_TYP;
    if (devOpt.rxdPkg == nullptr) return RET_LINK_NULLPORT;
    rxBuf = buffer;
    // The port puts the received count in lastLen, which is copied to *len even on failure, so the
    // return code must be checked first.
    const int32_t result = devOpt.rxdPkg(devOpt.hPort, buffer, txLen, &lastLen);
    *len = static_cast<int32_t>(lastLen);
    if (result == 0) traceFrame("link receive", buffer, static_cast<int32_t>(lastLen));
    return static_cast<uint32_t>(result);
}
