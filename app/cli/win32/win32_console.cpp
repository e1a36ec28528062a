// The command line's console on Windows: the user's UI language, and text
// written to a console as UTF-16 so Chinese reads right whatever the
// console's code page; to a pipe or a file, UTF-8.
#include <windows.h>
// clang-format off
#include <io.h>
// clang-format on

#include <cstdio>
#include <string>

#include "app/cli/cli_system.h"

namespace cli_system {

// Standard handles that are missing make writes fail, nothing more; the
// C run-time's text mode gives lines Windows' line ends. The run-time buffers
// standard error when it is a file or a pipe: messages (a wait's "waiting
// for a receiver") must be there as they are said.
void prepareProcess() { std::setvbuf(stderr, nullptr, _IONBF, 0); }

bool usersLanguageIsChinese() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE; }

void writeForUser(FILE* out, const std::string& utf8) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        std::fputs(utf8.c_str(), out);
        return;
    }
    // What the C run-time holds for this console goes first, in its order.
    std::fflush(out);
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) return;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

// A console takes it as any text (as UTF-16); a pipe or a file gets UTF-8.
void writeDocument(FILE* out, const std::string& utf8) { writeForUser(out, utf8); }

// Windows names HID interfaces by their device paths alone.
std::string devicePathOfName(const std::string&, std::string* problem) {
    *problem = "not a device path as list or devices gives them";
    return "";
}

// Windows lets every user open a receiver: there is nothing to hint at.
void hintUnopenableReceivers(std::set<std::string>*) {}

}  // namespace cli_system
