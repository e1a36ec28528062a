/*
 * Runs the library's clear against a view. The view is reset first, then the library reports its
 * outcome through a callback while the call lasts. Only a clear earns the mark and the pause, and
 * the button comes back on either way.
 */
#include "app/clear_pairing.h"

namespace {

struct Showing {
    ClearPairingView& view;
    uint32_t& hDev;
};

void showOutcome(void* context, const veltrix_clear_result* result) {
    Showing& showing = *static_cast<Showing*>(context);
    // A zero handle leaves the caller's earlier value untouched.
    if (result->handle != 0) showing.hDev = result->handle;
    showing.view.setResultText(veltrix_outcome_text(result->outcome));
}

}  // namespace

const char* const SUCCESS_MARK_TEXT = "成功";

ClearOutcome runClearPairing(ClearPairingView& view, uint32_t& hDev, const std::string& path,
                             veltrix_clear_result* result) {
    view.enableButton(false);
    view.showSuccessMark(false);
    view.setResultText("");
    Showing showing{view, hDev};
    // Takes the result when the caller passed null, so the library gets a valid pointer either
    // way.
    veltrix_clear_result own;
    const auto outcome =
        static_cast<ClearOutcome>(veltrix_clear_pairing(path.c_str(), result != nullptr ? result : &own,
                                                        showOutcome, &showing));
    if (outcome == ClearOutcome::Cleared) {
        view.showSuccessMark(true);
        view.setSuccessText(SUCCESS_MARK_TEXT);
        view.wait(SUCCESS_PAUSE_MS);
    }
    view.enableButton(true);
    return outcome;
}
