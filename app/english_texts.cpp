/*
 * Holds the fixed words in both languages and finds a Chinese text's English by comparing bytes,
 * so a lookup succeeds only on the identical UTF-8 string. The two helpers below work on a copy,
 * leaving the shared constants as they are.
 */
#include "app/english_texts.h"

#include <cstring>

const char* const SUCCESS_MARK_ENGLISH = N_("success");
const char* const SETTING_UNUSABLE_CHINESE = "%s 不是 32 个十六进制数字, 使用默认值";
const char* const SETTING_UNUSABLE_ENGLISH = N_("%s is not 32 hex digits; the default is used");

// One word a line, in this form: the resources' generator reads them.
const FrontWord CAPTION_WORD = {"KestroTavrin安全", N_("KestroTavrin Security")};
const FrontWord CLEAR_BUTTON_WORD = {"清除接收器配对", N_("Clear receiver pairing")};
const FrontWord ABOUT_TITLE_WORD = {"关于 Veltrix", N_("About Veltrix")};
const FrontWord ABOUT_MENU_WORD = {"关于 Veltrix(&A)...", N_("&About Veltrix...")};
const FrontWord ABOUT_VERSION_WORD = {"Veltrix，版本 1.0", N_("Veltrix, version 1.0")};
const FrontWord ABOUT_COPYRIGHT_WORD = {"版权所有 (C) 2026", N_("Copyright (C) 2026")};
const FrontWord OK_WORD = {"确定", N_("OK")};

const char* englishOfSystemText(const char* utf8) {
    if (utf8[0] == '\0') return "";
    if (std::strcmp(utf8, SUCCESS_MARK_TEXT) == 0) return SUCCESS_MARK_ENGLISH;
    for (ClearOutcome outcome : ALL_OUTCOMES)
        if (std::strcmp(utf8, outcomeText(outcome)) == 0) return englishOutcomeText(outcome);
    return nullptr;
}

std::string withValue(const char* format, const std::string& value) {
    std::string text = format;
    const size_t at = text.find("%s");
    // The value is not scanned again, so a "%s" inside it stays; a format without one comes back
    // unchanged.
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

std::string sentenceCase(const char* english) {
    std::string text = english;
    // Only ASCII a to z changes: "success" becomes "Success", while a leading capital, digit or
    // UTF-8 byte stays.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}
