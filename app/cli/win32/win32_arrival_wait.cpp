// Waiting for a receiver on Windows: device interface arrival notifications
// for the HID class (RegisterDeviceNotificationW on a message-only window,
// which Windows 2000 and later and Wine deliver; CM_Register_Notification is
// Windows 8's and missing from Wine), and Ctrl-C taken as an event to wait on.
#include <windows.h>
// clang-format off
#include <dbt.h>
// clang-format on


#include "app/cli/cli_system.h"

namespace cli_system {

namespace {

// The HID interface class, {4d1e55b2-f16f-11cf-88cb-001111000030}.
constexpr GUID HID_INTERFACE_CLASS = {0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr wchar_t WINDOW_CLASS[] = L"VeltrixArrivalWait";

// Set by Ctrl-C and Ctrl-Break from the moment a wait is made, and never reset:
// a Ctrl-C that came during the clear must not let it be cut short, and one
// that came during the wait ends it.
HANDLE stopEvent = nullptr;

BOOL WINAPI onConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    SetEvent(stopEvent);
    return TRUE;
}

std::string systemMessage(DWORD error) {
    char text[256] = {};
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                       sizeof text, nullptr) == 0)
        return "error " + std::to_string(error);
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

}  // namespace

struct ArrivalWait::State {
    ULONGLONG deadline = 0;  // GetTickCount64() at which the wait ends
    bool limited = false;
    HWND window = nullptr;
    HDEVNOTIFY notification = nullptr;
    bool arrived = false;
    std::string problem;
};

namespace {

LRESULT CALLBACK arrivalWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE && wParam == DBT_DEVICEARRIVAL && lParam != 0 &&
        reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam)->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
        auto* state = reinterpret_cast<ArrivalWait::State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (state != nullptr) state->arrived = true;
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

ArrivalWait::ArrivalWait(int seconds) : state_(new State) {
    state_->limited = seconds >= 0;
    if (state_->limited) state_->deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    if (stopEvent == nullptr) stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = arrivalWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = WINDOW_CLASS;
    RegisterClassExW(&windowClass);
    state_->window = CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
    if (state_->window == nullptr) {
        state_->problem = "CreateWindowExW: " + systemMessage(GetLastError());
        return;
    }
    SetWindowLongPtrW(state_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state_.get()));
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = HID_INTERFACE_CLASS;
    state_->notification = RegisterDeviceNotificationW(state_->window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (state_->notification == nullptr)
        state_->problem = "RegisterDeviceNotificationW: " + systemMessage(GetLastError());
}

ArrivalWait::~ArrivalWait() {
    if (state_->notification != nullptr) UnregisterDeviceNotification(state_->notification);
    if (state_->window != nullptr) DestroyWindow(state_->window);
}

const std::string& ArrivalWait::problem() const { return state_->problem; }

bool ArrivalWait::await() {
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, state_->window, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        if (state_->arrived) {
            state_->arrived = false;
            return true;
        }
        DWORD waitMs = INFINITE;
        if (state_->limited) {
            const ULONGLONG now = GetTickCount64();
            if (now >= state_->deadline) return false;
            waitMs = static_cast<DWORD>(state_->deadline - now);
        }
        // Notifications are sent messages: the wait lets them in, and the
        // loop's peek delivers them; the loop goes by the clock.
        const DWORD woke = MsgWaitForMultipleObjects(1, &stopEvent, FALSE, waitMs, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) return false;
    }
}

}  // namespace cli_system
