/*
 * Checks how sm4LoadSetting builds the key and IV from named variables, which a map serves through
 * lookup, and how it falls back to the default key when a value is malformed.
 */
#include "sdk/sm4_setting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

std::map<std::string, std::string> gVariables;

// The pointer belongs to the string in gVariables and lasts only until that entry changes. A
// missing name gives nullptr, unlike an empty value.
const char* lookup(const char* name) {
    auto it = gVariables.find(name);
    return it == gVariables.end() ? nullptr : it->second.c_str();
}

const uint8_t kDefaultKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

TEST(Sm4Setting, DefaultsOverridesAndMalformedValues) {
    gVariables.clear();
    Sm4Setting s = sm4LoadSetting(lookup);
    EXPECT_EQ(0, std::memcmp(s.key, kDefaultKey, 16));
    EXPECT_EQ(s.iv[15], 0x0F);
    EXPECT_EQ(s.problem, nullptr);

    gVariables = {{"VELTRIX_SM4_KEY", "00112233445566778899aabbccddeeff"},
                  {"VELTRIX_SM4_IV", "FFEEDDCCBBAA99887766554433221100"}};
    s = sm4LoadSetting(lookup);
    EXPECT_EQ(s.key[1], 0x11);
    EXPECT_EQ(s.key[15], 0xFF);
    EXPECT_EQ(s.iv[0], 0xFF);
    EXPECT_EQ(s.problem, nullptr);

    // Too short, 34 digits, a g as last digit, and empty: a bad value is never used in part.
    for (const char* bad : {"0011", "00112233445566778899aabbccddeeffaa", "00112233445566778899aabbccddeefg", ""}) {
        gVariables = {{"VELTRIX_SM4_KEY", bad}};
        s = sm4LoadSetting(lookup);
        EXPECT_EQ(0, std::memcmp(s.key, kDefaultKey, 16)) << bad;
        EXPECT_STREQ(s.problem, "VELTRIX_SM4_KEY") << bad;
    }
}

}  // namespace
