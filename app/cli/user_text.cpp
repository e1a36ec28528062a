#include "app/cli/user_text.h"

#include "platform/posix/terminal_text.h"

bool usersLanguageIsChinese() { return platform::chineseMessages(); }

std::string inUsersLanguage(const std::string& chinese, const std::string& english) {
    if (chinese.empty()) return english;
    return usersLanguageIsChinese() ? chinese : chinese + " / " + english;
}

void printForUser(FILE* out, const std::string& utf8) {
    std::fprintf(out, "%s\n", platform::inTerminalCharset(utf8).c_str());
}

void tellUser(const std::string& chinese, const std::string& english) {
    printForUser(stderr, "veltrix: " + inUsersLanguage(chinese, english));
}
