#include "app/cli/console_view.h"

#include <cstdio>

#include "app/english_texts.h"
#include "platform/posix/terminal_text.h"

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

std::string consoleOutcomeLine(ClearOutcome outcome, bool chinese) {
    std::string line = outcomeText(outcome);
    if (!chinese) line += std::string(" / ") + englishOutcomeText(outcome);
    return line;
}

void ConsoleView::print(ClearOutcome outcome) const {
    const bool chinese = platform::chineseMessages();
    FILE* out = outcome == ClearOutcome::Cleared ? stdout : stderr;
    std::fprintf(out, "%s\n", platform::inTerminalCharset(consoleOutcomeLine(outcome, chinese)).c_str());
    if (markShown_) {
        const std::string mark =
            std::string(SUCCESS_MARK_TEXT) + (chinese ? "" : std::string(" / ") + SUCCESS_MARK_ENGLISH);
        std::fprintf(out, "%s\n", platform::inTerminalCharset(mark).c_str());
    }
}
