#include "app/cli/console_view.h"

#include <cstdio>

#include "platform/posix/terminal_text.h"

namespace {

const char* englishMeaning(ClearOutcome outcome) {
    switch (outcome) {
        case ClearOutcome::NotFound:
            return "no Tavrin receiver found";
        case ClearOutcome::InfoFailed:
            return "the device information could not be read";
        case ClearOutcome::NotReceiver:
            return "the device is not a receiver";
        case ClearOutcome::MouseStillOn:
            return "switch the paired mouse off, or the pairing cannot be cleared";
        case ClearOutcome::ClearFailed:
            return "the receiver refused to clear";
        case ClearOutcome::Cleared:
            return "pairing data cleared";
    }
    return "";
}

}  // namespace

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
    if (!chinese) line += std::string(" / ") + englishMeaning(outcome);
    return line;
}

void ConsoleView::print(ClearOutcome outcome) const {
    const bool chinese = platform::chineseMessages();
    FILE* out = outcome == ClearOutcome::Cleared ? stdout : stderr;
    std::fprintf(out, "%s\n", platform::inTerminalCharset(consoleOutcomeLine(outcome, chinese)).c_str());
    if (markShown_) {
        const std::string mark = std::string(SUCCESS_MARK_TEXT) + (chinese ? "" : " / success");
        std::fprintf(out, "%s\n", platform::inTerminalCharset(mark).c_str());
    }
}
