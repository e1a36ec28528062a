/*
 * Words an outcome in the user's language and prints it, with the mark's line after a clear, on
 * the stream that success or failure picks.
 */
#include "app/cli/console_view.h"

#include <cstdio>

#include "app/cli/user_text.h"
#include "app/english_texts.h"

std::string consoleOutcomeLine(ClearOutcome outcome) {
    return inUsersLanguage(outcomeText(outcome), englishOutcomeText(outcome));
}

void printOutcome(ClearOutcome outcome) {
    FILE* out = outcome == ClearOutcome::Cleared ? stdout : stderr;
    printForUser(out, consoleOutcomeLine(outcome));
    if (outcome == ClearOutcome::Cleared) printForUser(out, inUsersLanguage(SUCCESS_MARK_TEXT, SUCCESS_MARK_ENGLISH));
}
