// The terminal's language and character set as the locale variables name
// them, generated on this machine or not.
#include "app/cli/posix/terminal_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(TerminalText, LocaleVariablesGiveLanguageAndCharacterSet) {
    const std::string success = "成功";
    const struct {
        const char* lcAll;
        bool chinese;
        std::string shown;
    } cases[] = {
        {"zh_CN.UTF-8", true, success},
        // Not generated here: the variable's own character set counts.
        {"zh_TW.UTF-8", true, success},
        {"zh_HK.UTF-8@stroke", true, success},
        // Stateful: the text ends with the shift back to ASCII (SI).
        {"zh_CN.ISO-2022-CN", true, "\x1b$)A\x0e\x33\x49\x39\x26\x0f"},
        // A character set without Chinese: not Chinese, whatever the language.
        {"zh_CN.ISO-8859-1", false, "??"},
        {"zh_XX", false, "??"},
        {"C", false, "??"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lcAll);
        setenv("LC_ALL", c.lcAll, 1);
        EXPECT_EQ(terminal::chineseMessages(), c.chinese);
        EXPECT_EQ(terminal::inTerminalCharset(success), c.shown);
    }
    unsetenv("LC_ALL");
}

}  // namespace
