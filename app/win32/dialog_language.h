// The dialog's language, chosen once as Windows chooses: the user's UI
// language. Chinese (any Chinese) shows the system's own texts; every other
// language shows their English.
#pragma once

#include <windows.h>

#include <string>

bool dialogInChinese();

// The resources' language for that choice.
LANGID dialogResourceLanguage();

// One of the procedure's texts (an outcome, the success mark) as the dialog
// shows it, in UTF-8: itself in Chinese, else its English as a line begins.
std::string dialogText(const char* systemText);
