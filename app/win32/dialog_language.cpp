#include "app/win32/dialog_language.h"

#include "app/english_texts.h"

bool dialogInChinese() {
    static const bool chinese = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE;
    return chinese;
}

LANGID dialogResourceLanguage() {
    return dialogInChinese() ? MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED)
                             : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

std::string dialogText(const char* systemText) {
    if (dialogInChinese()) return systemText;
    const char* english = englishOfSystemText(systemText);
    return english != nullptr ? sentenceCase(english) : systemText;
}
