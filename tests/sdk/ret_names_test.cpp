// Return codes in words, checked against the headers themselves: every code
// a public header defines has its own name and a sentence; the last failure
// text says what the library met.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "sdk/sm4_setting.h"
#include "veltrix/errors.h"
#include "veltrix/version.h"

namespace {

std::string header(const char* name) {
    std::ifstream in(std::string(VELTRIX_INCLUDE_DIR) + "/veltrix/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RetNames, EveryDefinedCodeHasItsNameAndASentence) {
    int seen = 0;
    for (const char* file : {"ret_codes.h", "device_api.h"}) {
        const std::string text = header(file);
        const std::regex define(R"(#define ((?:RET|ERF)_[A-Z0-9_]+) (0x[0-9A-Fa-f]+|\d+)\b)");
        for (std::sregex_iterator it(text.begin(), text.end(), define), end; it != end; ++it) {
            const std::string name = (*it)[1];
            const uint32_t value = static_cast<uint32_t>(std::stoul((*it)[2], nullptr, 0));
            EXPECT_STREQ(veltrix_ret_name(value), name.c_str());
            EXPECT_STRNE(veltrix_ret_text(value), "unknown code") << name;
            ++seen;
        }
    }
    EXPECT_GT(seen, 60);
    EXPECT_STREQ(veltrix_ret_name(0xFFFFFFFFu), "RET_SERIAL_FAIL");  // -1, defined as an expression
    EXPECT_STREQ(veltrix_ret_name(0x10009), "RET_DEVICE_STATUS");    // a status without a name of its own
    EXPECT_STREQ(veltrix_ret_name(0x12345678), "unknown code");
    EXPECT_STREQ(veltrix_ret_text(0x12345678), "unknown code");
}

TEST(RetNames, AMalformedKeyIsTheLastFailure) {
    EXPECT_STREQ(veltrix_last_error(), "");
    sm4LoadSetting(
        [](const char* name) -> const char* { return std::string(name) == "VELTRIX_SM4_KEY" ? "not hex" : nullptr; });
    EXPECT_STREQ(veltrix_last_error(), "VELTRIX_SM4_KEY: not 32 hexadecimal digits; the default is used");
}

TEST(Version, TheLibraryReportsWhatTheHeadersSay) {
    const veltrix_version* v = veltrix_get_version();
    EXPECT_EQ(v->major, VELTRIX_VERSION_MAJOR);
    EXPECT_EQ(v->build, VELTRIX_VERSION_BUILD);
    EXPECT_STREQ(v->text, VELTRIX_VERSION_STRING);
    EXPECT_TRUE(VELTRIX_VERSION_AT_LEAST(1, 0, 0));
    EXPECT_FALSE(VELTRIX_VERSION_AT_LEAST(VELTRIX_VERSION_MAJOR + 1, 0, 0));
}

}  // namespace
