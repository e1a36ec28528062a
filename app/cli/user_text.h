// The command line's words to its user, by one rule for every line, outcome
// or message: in a Chinese locale (one whose character set can carry Chinese)
// the system's Chinese alone; in any other the Chinese, " / " and the English;
// always converted to the terminal's character set where that is not UTF-8
// (the Chinese then as iconv transliterates it, "?" at worst).
#pragma once

#include <cstdio>
#include <string>

// Whether the user's language is Chinese: then the Chinese stands alone.
bool usersLanguageIsChinese();

// The line in the user's language, in UTF-8. A text with no Chinese (an
// error the system worded, a path) is its English alone.
std::string inUsersLanguage(const std::string& chinese, const std::string& english);

// `utf8` and a newline to `out`, in the terminal's character set.
void printForUser(FILE* out, const std::string& utf8);

// "veltrix: " and the line in the user's language, on standard error.
void tellUser(const std::string& chinese, const std::string& english);
