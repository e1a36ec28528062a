/*
 * Builds the process's key and IV by starting from built-in defaults and letting two looked-up
 * variables replace them, each on its own. A value is parsed into scratch memory before it reaches
 * the setting, so a rejected text cannot leave a half-written key. The result is computed once and
 * then shared by reference, so later changes to the environment have no effect.
 */
#include "sdk/sm4_setting.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/last_error.h"

namespace {

constexpr uint8_t DEFAULT_KEY[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                     0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
constexpr uint8_t DEFAULT_IV[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                    0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};

// Gives -1 for a non-digit, a value no digit yields, so the caller can test both halves of a byte
// by sign.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Overrides `target` from the named variable when it is set; notes a
// malformed value instead of using part of it.
void applyVariable(Sm4VariableLookup lookup, const char* name, uint8_t target[16], Sm4Setting& setting) {
    const char* text = lookup(name);
    if (text == nullptr) return;
    uint8_t parsed[16];
    if (sm4ParseHex(text, parsed)) {
        std::memcpy(target, parsed, sizeof parsed);
    } else if (setting.problem == nullptr) {
        // Only the first malformed variable is kept and reported: the key is applied before the
        // IV, so with both bad the key's name stays.
        setting.problem = name;
        // Said where a program can read it, not only by our own tools.
        const std::string text = std::string(name) + ": not 32 hexadecimal digits; the default is used";
        veltrix::noteFailure(text.c_str());
    }
}

}  // namespace

bool sm4ParseHex(const char* text, uint8_t out[16]) {
    // The exact length keeps the highest index read, 2 * 15 + 1 = 31, inside the string.
    if (text == nullptr || std::strlen(text) != 32) return false;
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) {
        const int hi = hexValue(text[2 * i]);
        const int lo = hexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        // High digit first: "A7" gives 10 << 4 | 7 = 167.
        bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    std::memcpy(out, bytes, sizeof bytes);
    return true;
}

Sm4Setting sm4LoadSetting(Sm4VariableLookup lookup) {
    Sm4Setting setting{};
    std::memcpy(setting.key, DEFAULT_KEY, sizeof DEFAULT_KEY);
    std::memcpy(setting.iv, DEFAULT_IV, sizeof DEFAULT_IV);
    applyVariable(lookup, SM4_KEY_VARIABLE, setting.key, setting);
    applyVariable(lookup, SM4_IV_VARIABLE, setting.iv, setting);
    return setting;
}

// The local static is initialised once even if several threads arrive together, so a malformed
// variable is noted a single time.
const Sm4Setting& sm4Setting() {
    static const Sm4Setting setting = sm4LoadSetting([](const char* name) -> const char* { return std::getenv(name); });
    return setting;
}
