// A look at a receiver without changing it: what a clear would meet at this
// moment. The same open and the same first two commands as the clear
// (device information, the mouse check), then the device is closed; the
// command that clears is never sent.
#pragma once

#include <cstdint>

#include "app/clear_pairing.h"

struct PairingStatus {
    // What a clear would end in now: Cleared when it would go ahead, else
    // NotFound, InfoFailed, NotReceiver or MouseStillOn.
    ClearOutcome verdict = ClearOutcome::NotFound;
    bool infoRead = false;  // the device information's nine bytes are in `info`
    uint8_t info[9] = {};
    bool mouseAsked = false;     // the mouse check was sent
    bool mouseAnswered = false;  // and a paired mouse answered it
};

PairingStatus lookAtReceiver(DeviceApi& api);
