#include "platform/posix/profile_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace platform {

namespace {

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool sameName(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool nextLine(std::FILE* in, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::getc(in)) != EOF && c != '\n' && c != '\r') {
        any = true;
        line += static_cast<char>(c);
    }
    any = any || c != EOF;
    const size_t nul = line.find('\0');
    if (nul != std::string::npos) line.erase(nul);
    return any;
}

// Matching quotes (double or single) around a value are not part of it.
std::string unquoted(const std::string& value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

// The first value of `key` in `section`; false when the file, the section or
// the key is missing.
bool findValue(const char* section, const char* key, const char* path, std::string& value) {
    if (section == nullptr || key == nullptr || path == nullptr) return false;
    // stdio rather than a stream: a stream brings up the C++ locale
    // machinery (and looks up its facets each time), which nothing else in
    // a clear needs, and a clear reads its settings about ten times over.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rbe"), std::fclose);
    if (!file) return false;
    std::string line;
    bool inSection = false;
    bool firstLine = true;
    // A carriage return ends a line as a line feed does, and a NUL byte ends
    // the text of its line, as the Windows profile functions read them.
    while (nextLine(file.get(), line)) {
        if (firstLine && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);  // UTF-8 mark
        firstLine = false;
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == ';') continue;
        if (text[0] == '[') {
            const size_t close = text.find(']');
            inSection =
                sameName(trimmed(text.substr(1, close == std::string::npos ? std::string::npos : close - 1)), section);
            continue;
        }
        if (!inSection) continue;
        const size_t equals = text.find('=');
        if (equals == std::string::npos) continue;
        if (sameName(trimmed(text.substr(0, equals)), key)) {
            value = unquoted(trimmed(text.substr(equals + 1)));
            return true;
        }
    }
    return false;
}

}  // namespace

uint32_t profileFileString(const char* section, const char* key, const char* fallback, char* out, uint32_t size,
                           const char* path) {
    if (out == nullptr || size == 0) return 0;
    std::string value;
    if (!findValue(section, key, path, value)) {
        value = fallback != nullptr ? fallback : "";
        value.erase(value.find_last_not_of(' ') + 1);
    }
    const size_t n = value.size() < size - 1 ? value.size() : size - 1;
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return static_cast<uint32_t>(n);
}

// Windows reads the number as its run-time library's string-to-integer
// conversion does: blanks, an optional sign, an optional prefix 0x, 0o or 0b
// (lower case) choosing the base, then digits of that base up to the first
// other character, wrapping modulo 2^32; nothing readable is 0.
int32_t profileFileInt(const char* section, const char* key, int32_t fallback, const char* path) {
    std::string value;
    if (!findValue(section, key, path, value)) return fallback;
    const char* p = value.c_str();
    while (*p != '\0' && static_cast<unsigned char>(*p) <= ' ') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    unsigned base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'o' || p[1] == 'b')) {
        base = p[1] == 'x' ? 16 : p[1] == 'o' ? 8 : 2;
        p += 2;
    }
    uint32_t number = 0;
    for (;; ++p) {
        const int c = std::tolower(static_cast<unsigned char>(*p));
        const unsigned digit = std::isdigit(c)          ? static_cast<unsigned>(c - '0')
                               : (c >= 'a' && c <= 'z') ? static_cast<unsigned>(c - 'a' + 10)
                                                        : base;
        if (digit >= base) break;
        number = number * base + digit;
    }
    return static_cast<int32_t>(negative ? 0u - number : number);
}

}  // namespace platform
