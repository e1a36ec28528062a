#include "platform/posix/profile_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace platform {

namespace {

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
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

// The first value of `key` in `section`; false when the file, the section or
// the key is missing.
bool findValue(const char* section, const char* key, const char* path, std::string& value) {
    if (section == nullptr || key == nullptr || path == nullptr) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::string line;
    bool inSection = false;
    bool firstLine = true;
    while (std::getline(file, line)) {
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
            value = trimmed(text.substr(equals + 1));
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

int32_t profileFileInt(const char* section, const char* key, int32_t fallback, const char* path) {
    std::string value;
    if (!findValue(section, key, path, value)) return fallback;
    return static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
}

}  // namespace platform
