#include "app/cli/console_view.h"

#include <cstdio>

#include "app/cli/user_text.h"
#include "app/english_texts.h"

int exitStatus(ClearOutcome outcome) {
    switch (outcome) {
        case ClearOutcome::Cleared:
            return 0;
        case ClearOutcome::NotFound:
            return 1;
        case ClearOutcome::InfoFailed:
            return 2;
        case ClearOutcome::NotReceiver:
            return 3;
        case ClearOutcome::MouseStillOn:
            return 4;
        case ClearOutcome::ClearFailed:
            return 5;
    }
    return 1;
}

std::string consoleOutcomeLine(ClearOutcome outcome) {
    return inUsersLanguage(outcomeText(outcome), englishOutcomeText(outcome));
}

void ConsoleView::print(ClearOutcome outcome) const {
    FILE* out = outcome == ClearOutcome::Cleared ? stdout : stderr;
    printForUser(out, consoleOutcomeLine(outcome));
    if (markShown_) printForUser(out, inUsersLanguage(SUCCESS_MARK_TEXT, SUCCESS_MARK_ENGLISH));
}
