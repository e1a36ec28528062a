// The command line's words to its user, by one rule for every line, outcome
// or message: where the user's language is Chinese (a Chinese locale whose
// character set can carry Chinese; on Windows a Chinese UI language) the
// system's Chinese alone; anywhere else the Chinese, " / " and the English;
// always as the user's console shows text (cli_system.h).
#pragma once

#include <cstdio>
#include <string>

// Whether the user's language is Chinese: then the Chinese stands alone.
bool usersLanguageIsChinese();

// The line in the user's language, in UTF-8. A text with no Chinese (an
// error the system worded, a path) is its English alone.
std::string inUsersLanguage(const std::string& chinese, const std::string& english);

// `utf8` and a newline to `out`, as the user's console shows text.
void printForUser(FILE* out, const std::string& utf8);

// "veltrix: " and the line in the user's language, on standard error.
void tellUser(const std::string& chinese, const std::string& english);
