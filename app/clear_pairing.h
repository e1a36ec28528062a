// The one job of the utility: clear a receiver's pairing data, but only when
// the device really is a receiver and its paired mouse is off. The Windows
// dialog and the command line both run this procedure; each supplies a view.
#pragma once

#include <cstdint>

#include "veltrix/device_api.h"

// What the procedure shows. For the dialog: button 1, static 1000 (the
// result line) and static 1001 (the blue success mark).
class ClearPairingView {
public:
    virtual ~ClearPairingView() = default;
    virtual void enableButton(bool enabled) = 0;
    virtual void showSuccessMark(bool shown) = 0;
    virtual void setSuccessText(const char* utf8) = 0;
    virtual void setResultText(const char* utf8) = 0;
    // A blocking pause of the caller's thread.
    virtual void wait(uint32_t ms) = 0;
};

// The device API the procedure drives; the real one unless a test scripts it.
class DeviceApi {
public:
    virtual ~DeviceApi() = default;
    virtual uint32_t openDevice(uint32_t* hDev, uint8_t selector, uint16_t* pid) = 0;
    virtual uint32_t chipCommand(uint32_t hDev, DNM_CHIP_REPLY* reply, uint32_t subCmd) = 0;
    virtual uint32_t closeDevice(uint32_t hDev) = 0;
};
DeviceApi& realDeviceApi();

// The procedure's open tries 0x2541 / 0x254F before the other known receivers.
constexpr uint8_t CLEAR_OPEN_SELECTOR = 1;

enum class ClearOutcome { NotFound, InfoFailed, NotReceiver, MouseStillOn, ClearFailed, Cleared };

// The outcome's text, exactly as the result line shows it (UTF-8).
const char* outcomeText(ClearOutcome outcome);
extern const char* const SUCCESS_MARK_TEXT;
constexpr uint32_t SUCCESS_PAUSE_MS = 700;

// Runs the procedure once. `hDev` is the caller's handle member: a successful
// open stores the handle there, and nothing resets it afterwards.
ClearOutcome runClearPairing(DeviceApi& api, ClearPairingView& view, uint32_t& hDev);
