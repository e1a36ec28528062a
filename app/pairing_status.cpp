/*
 * Opens a receiver through the caller's DeviceApi and narrows the verdict step by step, sending
 * the mouse check only when the first reply begins with 0.
 */
#include "app/pairing_status.h"

#include <cstring>

PairingStatus lookAtReceiver(DeviceApi& api) {
    PairingStatus status;
    uint32_t hDev = 0;
    uint16_t pid = 0;
    // A failed open returns the default NotFound, with no device to close.
    if (api.openDevice(&hDev, CLEAR_OPEN_SELECTOR, &pid) != 0) return status;
    uint8_t reply[16];
    std::memset(reply, 0, sizeof reply);
    DNM_CHIP_REPLY* chipReply = reinterpret_cast<DNM_CHIP_REPLY*>(reply);
    if (api.chipCommand(hDev, chipReply, SUB_DEVICE_INFO) != 0) {
        status.verdict = ClearOutcome::InfoFailed;
    } else {
        status.infoRead = true;
        // Copied now because the mouse check is given the same buffer.
        std::memcpy(status.info, reply, sizeof status.info);
        if (reply[0] != 0) {
            status.verdict = ClearOutcome::NotReceiver;
        } else {
            status.mouseAsked = true;
            // As in the clear: only a success means a paired mouse answered.
            status.mouseAnswered = api.chipCommand(hDev, chipReply, SUB_MOUSE_CHECK) == 0;
            status.verdict = status.mouseAnswered ? ClearOutcome::MouseStillOn : ClearOutcome::Cleared;
        }
    }
    api.closeDevice(hDev);
    return status;
}
