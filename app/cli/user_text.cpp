/*
 * Joins a message's two wordings into one line and passes it to the platform layer, which does the
 * writing.
 */
#include "app/cli/user_text.h"

#include "app/cli/cli_system.h"

bool usersLanguageIsChinese() { return cli_system::usersLanguageIsChinese(); }

std::string inUsersLanguage(const std::string& chinese, const std::string& english) {
    // Tested first: otherwise a Chinese user would get an empty line and others a leading " / ".
    if (chinese.empty()) return english;
    return usersLanguageIsChinese() ? chinese : chinese + " / " + english;
}

void printForUser(FILE* out, const std::string& utf8) { cli_system::writeForUser(out, utf8 + "\n"); }

void tellUser(const std::string& chinese, const std::string& english) {
    printForUser(stderr, CLI_PROGRAM_NAME ": " + inUsersLanguage(chinese, english));
}
