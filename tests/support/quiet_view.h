// A view of the clear-pairing procedure that shows nothing and remembers what
// it was told: the result line, whether the mark is shown, the button's state.
#pragma once

#include <string>

#include "app/clear_pairing.h"

namespace testsupport {

struct QuietView : ClearPairingView {
    std::string result;
    bool mark = false;
    bool buttonEnabled = true;
    void enableButton(bool enabled) override { buttonEnabled = enabled; }
    void showSuccessMark(bool shown) override { mark = shown; }
    void setSuccessText(const char*) override {}
    void setResultText(const char* text) override { result = text; }
    void wait(uint32_t) override {}
};

}  // namespace testsupport
