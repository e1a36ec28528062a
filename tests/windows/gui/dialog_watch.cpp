// Loaded into Veltrix.exe's process by the dialog tests' hook on its dialog's
// thread: passes each window shown or hidden, enabled or disabled, or given
// its text, as that thread sends the message, on to the test's thread (named
// by DIALOG_WATCHER_THREAD) as a WM_APP thread message. The system stamps a
// posted message with the time it was posted, so the test reads when each of
// the dialog's steps happened, however late it gets to look.
#include <windows.h>

#include <cstdlib>

namespace {

DWORD watcherThread() {
    static const DWORD id = [] {
        char text[16] = {};
        const DWORD length = GetEnvironmentVariableA("DIALOG_WATCHER_THREAD", text, sizeof text);
        return length > 0 && length < sizeof text ? static_cast<DWORD>(std::strtoul(text, nullptr, 10)) : 0;
    }();
    return id;
}

}  // namespace

// wParam of the report: the message in its low word, whether its wParam was
// set (shown, enabled) in its high word; lParam: the window it went to.
extern "C" __declspec(dllexport) LRESULT CALLBACK watchDialog(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if ((sent->message == WM_SHOWWINDOW || sent->message == WM_ENABLE || sent->message == WM_SETTEXT) &&
            watcherThread() != 0)
            PostThreadMessageW(watcherThread(), WM_APP, MAKEWPARAM(sent->message, sent->wParam != 0 ? 1 : 0),
                               reinterpret_cast<LPARAM>(sent->hwnd));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
