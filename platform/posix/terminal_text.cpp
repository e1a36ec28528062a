/*
 * Picks the message language from the environment and converts UTF-8 text to the terminal's
 * character set. When that set is UTF-8 already, or no converter exists, the text comes back
 * unchanged.
 */
#include "platform/posix/terminal_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace platform {

bool chineseMessages() {
    // The first variable that is set and not empty decides alone: LC_ALL=C gives false even with
    // LANG=zh_CN.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::strncmp(value, "zh", 2) == 0;
    }
    return false;
}

std::string inTerminalCharset(const std::string& utf8) {
    // Adopts the environment's character type for the whole process; without it nl_langinfo would
    // describe the C locale.
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0) return utf8;
    const std::string target = std::string(codeset) + "//TRANSLIT";
    iconv_t convert = iconv_open(target.c_str(), "UTF-8");
    if (convert == reinterpret_cast<iconv_t>(-1)) return utf8;
    std::string out;
    char buffer[256];
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    while (inLeft > 0) {
        char* at = buffer;
        size_t room = sizeof buffer;
        const size_t done = iconv(convert, &in, &inLeft, &at, &room);
        out.append(buffer, static_cast<size_t>(at - buffer));
        // E2BIG only means the buffer is full, so the loop goes on with the rest.
        if (done != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // A sequence it can neither convert nor transliterate: a question
        // mark for the character, and on with the next.
        out += '?';
        ++in;
        --inLeft;
        // Bytes of the form 10xxxxxx continue the same character, so it yields one question mark.
        while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
            ++in;
            --inLeft;
        }
    }
    iconv_close(convert);
    return out;
}

}  // namespace platform
