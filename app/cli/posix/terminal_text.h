// Text for the user's terminal: which language the user's locale asks for,
// and UTF-8 text converted to the terminal's character set.
#pragma once

#include <string>

namespace terminal {

// True when the locale that governs messages (LC_ALL, else LC_MESSAGES,
// else LANG) is a Chinese one and the terminal's character set can carry
// Chinese text.
bool chineseMessages();

// `utf8` in the character set of the user's locale (LC_CTYPE, or the
// variable's own ".codeset" part when this machine has not generated that
// locale); characters it cannot hold become what iconv transliterates them to
// ("?" at worst). A stateful character set's text ends in its initial state.
std::string inTerminalCharset(const std::string& utf8);

}  // namespace terminal
