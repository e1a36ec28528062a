// The system's texts as the library hands out all of its own: in UTF-8.
// The ANSI ("A") functions would give them in the ANSI code page instead (GBK
// on a Chinese Windows), which the command line, JSON and Python, all reading
// UTF-8, cannot decode; so the wide functions are asked, and their UTF-16
// converted here.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

// `length` UTF-16 units of `text` (-1: up to its zero) in UTF-8.
inline std::string utf8(const wchar_t* text, int length = -1) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    if (length < 0) out.pop_back();  // the zero, counted in `size`
    return out;
}

// The system's words for a Win32 error code, in the user's language, without
// the line break and full stop that end them (they go after a colon in our
// reasons: "open \\?\hid#...: Access is denied").
inline std::string systemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0) return "error " + std::to_string(error);
    std::wstring message(text, length);
    LocalFree(text);
    // U+3002 is the ideographic full stop that ends a Chinese or Japanese message.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' ||
                                message.back() == L'.' || message.back() == L'\x3002'))
        message.pop_back();
    return utf8(message.c_str(), static_cast<int>(message.size()));
}

}  // namespace platform
