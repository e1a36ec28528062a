// The window's texts through the message catalogue: in a Chinese locale
// exactly the system's own texts, in any other their English.
#include <gtest/gtest.h>
#include <libintl.h>

#include <clocale>
#include <string>

#include "app/gtk/gtk_texts.h"
#include "app/permission_hint.h"

namespace {

constexpr ClearOutcome ALL_OUTCOMES[] = {ClearOutcome::NotFound,    ClearOutcome::InfoFailed,
                                         ClearOutcome::NotReceiver, ClearOutcome::MouseStillOn,
                                         ClearOutcome::ClearFailed, ClearOutcome::Cleared};

class Catalogue : public ::testing::Test {
protected:
    void SetUp() override { bindtextdomain(TEXT_DOMAIN, CATALOGUE_DIR); }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
    void useLocale(const char* name) {
        if (std::setlocale(LC_ALL, name) == nullptr) GTEST_SKIP() << name << " is not generated on this machine";
    }
};

TEST_F(Catalogue, ChineseLocaleShowsTheSystemsOwnTexts) {
    useLocale("zh_CN.UTF-8");
    for (ClearOutcome outcome : ALL_OUTCOMES) {
        EXPECT_EQ(shownSystemText(outcomeText(outcome)), outcomeText(outcome));
        EXPECT_EQ(tr(englishOutcomeText(outcome)), outcomeText(outcome));
    }
    EXPECT_EQ(shownSystemText(SUCCESS_MARK_TEXT), SUCCESS_MARK_TEXT);
    EXPECT_EQ(shownSystemText(""), "");  // not the catalogue's header
    // The fronts' own words: the catalogue and the table the dialog's English
    // resources are made from say the same.
    for (const FrontWord& word : {CAPTION_WORD, CLEAR_BUTTON_WORD, ABOUT_TITLE_WORD, ABOUT_MENU_WORD, ABOUT_VERSION_WORD,
                                  ABOUT_COPYRIGHT_WORD, OK_WORD})
        EXPECT_EQ(tr(word.english), word.chinese);
    EXPECT_EQ(tr(SETTING_UNUSABLE_ENGLISH), SETTING_UNUSABLE_CHINESE);
    // The hint is the command line's, word for word, whichever remedy it names.
    for (const PermissionHint& hint : {PermissionHint{"/dev/hidraw3", false, ""},
                                       PermissionHint{"/dev/hidraw3", true, "/etc/udev/rules.d/70-veltrix.rules"},
                                       PermissionHint{"/dev/hidraw3", false, "/etc/udev/rules.d/70-veltrix.rules"}}) {
        const HintWords words = hintWords(hint);
        EXPECT_EQ(tr(words.leadEnglish), words.leadChinese);
        EXPECT_EQ(tr(words.remedyEnglish), words.remedyChinese);
        if (words.ruleNoteEnglish != nullptr) {
            EXPECT_EQ(tr(words.ruleNoteEnglish), words.ruleNoteChinese);
        }
    }
}

TEST_F(Catalogue, OtherLanguagesShowTheCommandLinesEnglish) {
    for (const char* locale : {"C.UTF-8", "C", "en_US.UTF-8", "de_DE.UTF-8"}) {
        if (std::setlocale(LC_ALL, locale) == nullptr) continue;  // not every locale is generated
        for (ClearOutcome outcome : ALL_OUTCOMES)
            EXPECT_STREQ(shownSystemText(outcomeText(outcome)).c_str(), englishOutcomeText(outcome)) << locale;
        EXPECT_EQ(shownSystemText(SUCCESS_MARK_TEXT), "success");
        EXPECT_EQ(shownSystemText(""), "");
    }
}

}  // namespace
