#include "app/cli/posix/terminal_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace terminal {

namespace {

// What the outcome texts need of a character set.
constexpr const char* CHINESE_SAMPLE = "清除接收器配对成功没有找到的设备获取信息失败不是请关闭鼠标否则掉";

// The variable that governs a category: LC_ALL, else the category's own, else LANG.
const char* localeVariable(const char* category) {
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return nullptr;
}

// The character set of the user's locale. A locale this machine has not
// generated (zh_TW.UTF-8 here, or zh_CN.UTF-8 over SSH on a server without
// it) makes setlocale fail and would leave ASCII, although the terminal
// shows what the variable's own ".codeset" part says; that part counts then.
std::string terminalCodeset() {
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const char* codeset = nl_langinfo(CODESET);
        return codeset != nullptr ? codeset : "";
    }
    const char* value = localeVariable("LC_CTYPE");
    const char* dot = value != nullptr ? std::strchr(value, '.') : nullptr;
    if (dot == nullptr) return "ANSI_X3.4-1968";
    const char* modifier = std::strchr(dot, '@');
    return std::string(dot + 1, modifier != nullptr ? modifier : dot + std::strlen(dot));
}

bool isUtf8(const std::string& codeset) {
    return strcasecmp(codeset.c_str(), "UTF-8") == 0 || strcasecmp(codeset.c_str(), "utf8") == 0;
}

// `utf8` in `codeset`. `exact`: false as soon as a character has no
// equivalent there; otherwise such a character becomes what iconv
// transliterates it to, "?" at worst. The converter's closing sequence (a
// stateful character set's return to its initial state) ends the text.
bool convert(const std::string& utf8, const std::string& codeset, bool exact, std::string* out) {
    const std::string target = exact ? codeset : codeset + "//TRANSLIT";
    iconv_t converter = iconv_open(target.c_str(), "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    out->clear();
    char buffer[256];
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    bool whole = true;
    for (bool flushed = false; !flushed;) {
        char* at = buffer;
        size_t room = sizeof buffer;
        // With nothing left, the call that flushes the shift state.
        flushed = inLeft == 0;
        const size_t done =
            flushed ? iconv(converter, nullptr, nullptr, &at, &room) : iconv(converter, &in, &inLeft, &at, &room);
        out->append(buffer, static_cast<size_t>(at - buffer));
        if (done != static_cast<size_t>(-1) || errno == E2BIG) {
            if (flushed && done == static_cast<size_t>(-1)) flushed = false;  // the closing sequence did not fit
            continue;
        }
        if (flushed || exact) {
            whole = false;
            break;
        }
        // A sequence it can neither convert nor transliterate: a question
        // mark for the character, and on with the next.
        *out += '?';
        ++in;
        --inLeft;
        while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
            ++in;
            --inLeft;
        }
    }
    iconv_close(converter);
    return whole;
}

}  // namespace

bool chineseMessages() {
    const char* value = localeVariable("LC_MESSAGES");
    if (value == nullptr || std::strncmp(value, "zh", 2) != 0) return false;
    const std::string codeset = terminalCodeset();
    std::string ignored;
    return isUtf8(codeset) || convert(CHINESE_SAMPLE, codeset, true, &ignored);
}

std::string inTerminalCharset(const std::string& utf8) {
    const std::string codeset = terminalCodeset();
    if (codeset.empty() || isUtf8(codeset)) return utf8;
    std::string out;
    return convert(utf8, codeset, false, &out) ? out : utf8;
}

}  // namespace terminal
