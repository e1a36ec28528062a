// The one job of the utility, as the fronts show it: the library's clear
// (veltrix_clear_pairing) driving a view. The Windows dialog, the command line
// and the desktop window each supply their view.
#pragma once

#include <cstdint>
#include <string>

#include "veltrix/clear.h"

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

// The library's outcomes; the values are the command line's exit statuses.
enum class ClearOutcome : int32_t {
    Cleared = VELTRIX_CLEARED,
    NotFound = VELTRIX_NO_RECEIVER,
    InfoFailed = VELTRIX_INFO_FAILED,
    NotReceiver = VELTRIX_NOT_RECEIVER,
    MouseStillOn = VELTRIX_MOUSE_ON,
    ClearFailed = VELTRIX_CLEAR_REFUSED,
};
constexpr ClearOutcome ALL_OUTCOMES[] = {ClearOutcome::Cleared,     ClearOutcome::NotFound,
                                         ClearOutcome::InfoFailed,  ClearOutcome::NotReceiver,
                                         ClearOutcome::MouseStillOn, ClearOutcome::ClearFailed};

// The outcome's text, exactly as the result line shows it (UTF-8).
inline const char* outcomeText(ClearOutcome outcome) { return veltrix_outcome_text(static_cast<int32_t>(outcome)); }
extern const char* const SUCCESS_MARK_TEXT;
constexpr uint32_t SUCCESS_PAUSE_MS = 700;

// Runs the procedure once on the receiver at `path` ("" for the library's
// choice). The button is off while it runs; the outcome's text is shown the
// moment it is known (a failure's while the receiver is still open), then,
// after a clear, the mark and the pause. `hDev` is the caller's handle
// member: a successful open stores the handle there, and nothing resets it
// afterwards. `result` (may be null) receives the library's result.
ClearOutcome runClearPairing(ClearPairingView& view, uint32_t& hDev, const std::string& path = "",
                             veltrix_clear_result* result = nullptr);
