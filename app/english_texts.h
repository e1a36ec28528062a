// The English of the system's own (Chinese) texts: what the command line adds
// after them outside a Chinese locale, and the message identifiers the
// desktop window's catalogues translate (po/). The outcomes' texts are the
// library's (veltrix_outcome_text, veltrix_outcome_english); the fronts' other
// words are here.
#pragma once

#include <string>

#include "app/clear_pairing.h"
#include "common/text_mark.h"

inline const char* englishOutcomeText(ClearOutcome outcome) {
    return veltrix_outcome_english(static_cast<int32_t>(outcome));
}
extern const char* const SUCCESS_MARK_ENGLISH;

// A receivers' setting (VELTRIX_SM4_KEY, VELTRIX_SM4_IV) that could not be
// used; "%s" stands for its name. Every front says it in these words.
extern const char* const SETTING_UNUSABLE_CHINESE;
extern const char* const SETTING_UNUSABLE_ENGLISH;

// The English of one of the procedure's texts (an outcome's, the mark's, or
// ""), as the view receives it; nullptr for any other text.
const char* englishOfSystemText(const char* utf8);

// `format` with its one "%s" replaced by `value`.
std::string withValue(const char* format, const std::string& value);

// A word of the dialog and the window beyond the procedure's outcomes: the
// system's Chinese and its English. The window shows the English through its
// catalogues; the Windows dialog's English resources are generated from these
// lines at build time (app/win32/res/english_resources.py reads them).
struct FrontWord {
    const char* chinese;
    const char* english;
};
extern const FrontWord CAPTION_WORD;
extern const FrontWord CLEAR_BUTTON_WORD;
extern const FrontWord ABOUT_TITLE_WORD;
extern const FrontWord ABOUT_MENU_WORD;
extern const FrontWord ABOUT_VERSION_WORD;
extern const FrontWord ABOUT_COPYRIGHT_WORD;
extern const FrontWord OK_WORD;

// `english` as a dialog's line or label shows it: its first letter a capital.
std::string sentenceCase(const char* english);
