// The profile-file cases every platform's reader must meet. The same source
// runs natively (our reader) and in the Windows suite under Wine (the system's
// GetPrivateProfileStringW / GetPrivateProfileIntW), so both are held to one
// behaviour.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace {

// Gives each test a settings file in a directory of its own and removes both afterwards. Reads go
// through platform::os(), so the same expectations apply to whichever reader the platform
// supplies.
class ProfileFile : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::string path;

    void SetUp() override {
        // The clock count keeps directory names apart, so a test does not pick up a file left by
        // another run.
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir = std::filesystem::temp_directory_path() / ("veltrix-profile-" + std::to_string(stamp));
        std::filesystem::create_directories(dir);
        path = (dir / "settings.ini").string();
        // Written whole: one value holds a NUL byte.
        static const char text[] =
            "; comment line\r\n"
            "[First]\r\n"
            "plain=value\r\n"
            "  spaced  =   padded text   \r\n"
            "long=abcdefghij\r\n"
            "dup=one\r\n"
            "dup=two\r\n"
            "number=42\r\n"
            "blanknumber=   17  \r\n"
            "negative=-5\r\n"
            "trailing=12abc\r\n"
            "word=abc\r\n"
            "empty=\r\n"
            "quoted=\"0x2541\"\r\n"
            "single='abc'\r\n"
            "inner=\"  a b  \"\r\n"
            "halfquote=\"abc\r\n"
            "mixedquotes=\"abc'\r\n"
            "onequote=\"\r\n"
            "quotedint=\"1\"\r\n"
            "plus=+7\r\n"
            "hex=0x10\r\n"
            "upperhex=0X1F\r\n"
            "neghex=-0x10\r\n"
            "binary=0b101\r\n"
            "octal=0o17\r\n"
            "hexword=0xg\r\n"
            "spacesign=- 5\r\n"
            "tabbed=\t 9\t\r\n"
            "big=99999999999\r\n"
            "lonecr=12\r34\r\n"
            "nul=5\0 6\r\n"
            "\tindented\t=\tx\r\n"
            "[Second]\r\n"
            "plain=other\r\n";
        // Binary mode keeps the line ends as written, and the explicit length carries the write
        // past the NUL inside the nul= line; stopping there would lose [Second]. Only the
        // literal's own terminator is dropped. The temporary stream closes at the end of the
        // statement, so the file is complete before a test reads it.
        std::ofstream(path, std::ios::binary).write(text, sizeof text - 1);
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // size must not exceed the 128 bytes of out; an empty file argument selects the fixture's own
    // file.
    std::string read(const char* section, const char* key, const char* fallback, uint32_t size = 64,
                     const std::string& file = "") {
        char out[128];
        // The filler shows a zero put in the wrong place: the returned count would then differ
        // from strlen.
        std::memset(out, '#', sizeof out);
        const uint32_t n =
            platform::os().profileString(section, key, fallback, out, size, (file.empty() ? path : file).c_str());
        EXPECT_EQ(n, std::strlen(out)) << section << "/" << key;
        return out;
    }
    int32_t readInt(const char* section, const char* key, int32_t fallback) {
        return platform::os().profileInt(section, key, fallback, path.c_str());
    }
};

TEST_F(ProfileFile, Text) {
    EXPECT_EQ(read("First", "plain", "d"), "value");
    // Section and key names match without regard to case.
    EXPECT_EQ(read("first", "PLAIN", "d"), "value");
    EXPECT_EQ(read("Second", "plain", "d"), "other");
    EXPECT_EQ(read("First", "spaced", "d"), "padded text");
    // The first of two equal keys wins.
    EXPECT_EQ(read("First", "dup", "d"), "one");
    // A key with no value is still present, so the fallback is not used.
    EXPECT_EQ(read("First", "empty", "d"), "");
    EXPECT_EQ(read("First", "long", "d", 5), "abcd");  // cut to the buffer, zero included
    EXPECT_EQ(read("First", "missing", "fallback"), "fallback");
    EXPECT_EQ(read("Third", "plain", "fallback"), "fallback");
    EXPECT_EQ(read("First", "plain", "fallback", 64, (dir / "absent.ini").string()), "fallback");
    // The fallback loses its trailing blanks too.
    EXPECT_EQ(read("First", "missing", "trail  "), "trail");
    // A fallback is cut like a value: size 4 holds three characters and the zero.
    EXPECT_EQ(read("First", "missing", "fallback", 4), "fal");
    // Matching quotes around a value are not part of it.
    EXPECT_EQ(read("First", "quoted", "d"), "0x2541");
    EXPECT_EQ(read("First", "single", "d"), "abc");
    // Blanks are trimmed outside the quotes only, so those inside survive.
    EXPECT_EQ(read("First", "inner", "d"), "  a b  ");
    EXPECT_EQ(read("First", "halfquote", "d"), "\"abc");
    EXPECT_EQ(read("First", "mixedquotes", "d"), "\"abc'");
    // A lone quote cannot be both the opening and the closing one, so it stays.
    EXPECT_EQ(read("First", "onequote", "d"), "\"");
    EXPECT_EQ(read("First", "indented", "d"), "x");
    EXPECT_EQ(read("First", "lonecr", "d"), "12");  // a carriage return ends the line
    EXPECT_EQ(read("First", "nul", "d"), "5");
}

TEST_F(ProfileFile, Integers) {
    EXPECT_EQ(readInt("First", "number", 7), 42);
    EXPECT_EQ(readInt("FIRST", "Number", 7), 42);
    EXPECT_EQ(readInt("First", "blanknumber", 7), 17);
    EXPECT_EQ(readInt("First", "negative", 7), -5);
    EXPECT_EQ(readInt("First", "trailing", 7), 12);
    // The fallback stands in for a missing key only; a value without digits reads as 0.
    EXPECT_EQ(readInt("First", "word", 7), 0);
    EXPECT_EQ(readInt("First", "missing", 7), 7);
    EXPECT_EQ(readInt("Third", "number", -9), -9);
    EXPECT_EQ(readInt("First", "quotedint", 7), 1);
    EXPECT_EQ(readInt("First", "plus", 7), 7);
    // Windows' integer reading: decimal, or with the prefixes 0x, 0o, 0b
    // (lower case only) after an optional sign; digits up to the first other
    // character; wrapping modulo 2^32.
    EXPECT_EQ(readInt("First", "hex", 7), 16);
    // The upper-case X is no prefix, so decimal reading takes the 0 and stops there.
    EXPECT_EQ(readInt("First", "upperhex", 7), 0);
    EXPECT_EQ(readInt("First", "neghex", 7), -16);
    EXPECT_EQ(readInt("First", "binary", 7), 5);
    // Octal 17 is 1 * 8 + 7 = 15.
    EXPECT_EQ(readInt("First", "octal", 7), 15);
    EXPECT_EQ(readInt("First", "hexword", 7), 0);
    // The blank after the sign ends the number before it has a digit.
    EXPECT_EQ(readInt("First", "spacesign", 7), 0);
    EXPECT_EQ(readInt("First", "tabbed", 7), 9);
    // 99999999999 - 23 * 4294967296 = 1215752191.
    EXPECT_EQ(readInt("First", "big", 7), 1215752191);
    EXPECT_EQ(readInt("First", "lonecr", 7), 12);
    EXPECT_EQ(readInt("First", "nul", 7), 5);
}

}  // namespace
