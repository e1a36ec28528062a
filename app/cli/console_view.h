// The procedure's view on a terminal. There is no button and no success
// mark: the result line (and, after a clear, the mark's text) are printed
// once the run is over, success on standard output, failures on standard
// error, by the rule of every line the command line prints (user_text.h): in
// a Chinese locale exactly the dialog's, in any other each keeps its Chinese
// text and adds its English meaning.
#pragma once

#include <string>

#include "app/clear_pairing.h"

class ConsoleView final : public ClearPairingView {
public:
    void enableButton(bool) override {}
    void showSuccessMark(bool) override {}
    void setSuccessText(const char*) override {}
    void setResultText(const char*) override {}
    void wait(uint32_t) override {}
};

// The outcome's line, and the mark's after a clear.
void printOutcome(ClearOutcome outcome);

// The command line's exit status for an outcome (0 cleared, 1 no receiver,
// 2 information failed, 3 not a receiver, 4 mouse on, 5 refused).
inline int exitStatus(ClearOutcome outcome) { return static_cast<int>(outcome); }

// An outcome's line as the console prints it (UTF-8, before conversion).
std::string consoleOutcomeLine(ClearOutcome outcome);
