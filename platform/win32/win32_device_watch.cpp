// Windows' half of the receiver monitor: the HID interfaces as SetupAPI and
// HID.DLL describe them (the backend's own walk), and device interface
// notifications for the HID class, arriving and removed
// (RegisterDeviceNotificationW, which Windows 2000 and later and Wine
// deliver; CM_Register_Notification is Windows 8's and missing from Wine).
//
// Notifications are sent to a window, and a window's messages reach only the
// thread that made it: the watch has a thread of its own for its window, so
// that the monitor's user may wait on a plain event handle, on any thread,
// without pumping messages.
#include <windows.h>
// clang-format off
#include <dbt.h>
// clang-format on

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "common/last_error.h"
#include "platform/device_watch.h"
#include "platform/platform.h"
#include "platform/win32/win32_text.h"

namespace platform {

namespace {

// The HID interface class, {4d1e55b2-f16f-11cf-88cb-001111000030}.
constexpr GUID HID_INTERFACE_CLASS = {0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr wchar_t WINDOW_CLASS[] = L"VeltrixDeviceWatch";
// Held while the class is registered and a window made, and while a window
// is destroyed and the class unregistered, so one monitor's end never takes
// the class from under another's start.
std::mutex windowClassLock;

void noteSystemFailure(const char* what, DWORD error) {
    veltrix::noteFailure((std::string(what) + ": " + systemMessage(error)).c_str());
}

// Notifications and the walk spell paths in different cases.
std::string pathKey(std::string path) {
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
    return path;
}

}  // namespace

struct DeviceWatch::State {
    HANDLE changed = nullptr;  // manual reset: set by the window's thread, reset when drained
    HANDLE ready = nullptr;    // the window's thread has registered, or failed to
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    // The thread's own reference on the module holding this code, given back
    // as the thread ends (see listen()).
    HMODULE module = nullptr;
    DWORD failure = 0;  // why the thread could not listen
    const char* failedCall = "";
    // How often each interface was removed: a receiver unplugged and plugged
    // in again between two looks keeps its path, and this tells the two apart.
    std::mutex lock;
    std::map<std::string, unsigned> removals;

    ~State() {
        if (thread != nullptr) {
            PostThreadMessageW(threadId, WM_QUIT, 0, 0);
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
        if (ready != nullptr) CloseHandle(ready);
        if (changed != nullptr) CloseHandle(changed);
    }

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        const bool interfaceEvent =
            message == WM_DEVICECHANGE && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) &&
            lParam != 0 &&
            reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam)->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE;
        if (!interfaceEvent) return DefWindowProcW(window, message, wParam, lParam);
        auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (state != nullptr) {
            if (wParam == DBT_DEVICEREMOVECOMPLETE) {
                const auto* broadcast = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
                char path[512] = {};
                WideCharToMultiByte(CP_ACP, 0, broadcast->dbcc_name, -1, path, sizeof path - 1, nullptr, nullptr);
                const std::lock_guard<std::mutex> hold(state->lock);
                ++state->removals[pathKey(path)];
            }
            SetEvent(state->changed);
        }
        return TRUE;
    }

    static DWORD WINAPI listening(void* context) {
        auto* state = static_cast<State*>(context);
        const HMODULE module = state->module;
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = module;
        windowClass.lpszClassName = WINDOW_CLASS;
        HWND window = nullptr;
        {
            const std::lock_guard<std::mutex> hold(windowClassLock);
            RegisterClassExW(&windowClass);  // a second monitor finds it registered
            window = CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
        }
        HDEVNOTIFY notification = nullptr;
        if (window == nullptr) {
            state->failedCall = "CreateWindowExW";
            state->failure = GetLastError();
        } else {
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
            DEV_BROADCAST_DEVICEINTERFACE_W filter{};
            filter.dbcc_size = sizeof filter;
            filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            filter.dbcc_classguid = HID_INTERFACE_CLASS;
            notification = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
            if (notification == nullptr) {
                state->failedCall = "RegisterDeviceNotificationW";
                state->failure = GetLastError();
            }
        }
        // The thread's message queue exists from the window on, so the
        // owner's WM_QUIT cannot be lost.
        SetEvent(state->ready);
        if (notification != nullptr) {
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
            UnregisterDeviceNotification(notification);
        }
        // Windows keeps a class a DLL registered after the DLL is unloaded,
        // pointing into code that is gone: the last monitor's window takes
        // the class with it (the unregistering fails while others remain).
        {
            const std::lock_guard<std::mutex> hold(windowClassLock);
            if (window != nullptr) DestroyWindow(window);
            UnregisterClassW(WINDOW_CLASS, module);
        }
        // The last reference may be this one (the program unloaded the
        // library with the monitor open): the module goes with it, and the
        // thread ends without returning into it.
        FreeLibraryAndExitThread(module, 0);
    }
};

DeviceWatch::DeviceWatch() = default;
DeviceWatch::~DeviceWatch() = default;

bool DeviceWatch::listen() {
    auto state = std::make_unique<State>();
    state->changed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    state->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (state->changed == nullptr || state->ready == nullptr) {
        noteSystemFailure("listen for device events: CreateEventW", GetLastError());
        return false;
    }
    // The thread runs this module's code (its loop, its window procedure)
    // for as long as it lives, and a program may unload the library with the
    // monitor open (plug-in hosts unload their DLLs): so the thread holds a
    // reference on the module of its own, and the module stays loaded until
    // the thread has ended. In a program that links the library in, the
    // module is the program, and the reference changes nothing.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&State::listening),
                            &state->module)) {
        noteSystemFailure("listen for device events: GetModuleHandleExW", GetLastError());
        return false;
    }
    state->thread = CreateThread(nullptr, 0, State::listening, state.get(), 0, &state->threadId);
    if (state->thread == nullptr) {
        noteSystemFailure("listen for device events: CreateThread", GetLastError());
        FreeLibrary(state->module);
        return false;
    }
    WaitForSingleObject(state->ready, INFINITE);
    if (state->failedCall[0] != '\0') {
        noteSystemFailure((std::string("listen for device events: ") + state->failedCall).c_str(), state->failure);
        return false;
    }
    state_ = std::move(state);
    return true;
}

std::vector<AttachedInterface> DeviceWatch::attached(const std::function<bool(const AttachedInterface&)>& wanted) {
    std::vector<AttachedInterface> now;
    Platform& system = os();
    const DevSet set = system.hidInterfaceSet();
    if (set == 0) return now;
    veltrix_hid_interface hid;
    for (uint32_t index = 0;; ++index) {
        const WalkResult walk = system.describeHidInterface(set, index, &hid);
        if (walk == WalkResult::NoMore) break;
        // Not described: gone between the walk and the look, or not a HID
        // device the system can tell us about.
        if (walk != WalkResult::Ok || hid.described == 0) continue;
        AttachedInterface entry;
        entry.path = hid.path;
        entry.vendorId = hid.vid;
        entry.productId = hid.pid;
        entry.usagePage = hid.usage_page;
        entry.usage = hid.usage;
        if (!wanted(entry)) continue;
        {
            const std::lock_guard<std::mutex> hold(state_->lock);
            const auto removed = state_->removals.find(pathKey(entry.path));
            entry.instance = std::to_string(removed != state_->removals.end() ? removed->second : 0);
        }
        if (hid.openable == 0) {
            // Ask once more, for the reason.
            HANDLE device = CreateFileA(hid.path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
            const DWORD error = GetLastError();
            if (device != INVALID_HANDLE_VALUE) {
                CloseHandle(device);
            } else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                continue;  // gone meanwhile
            } else {
                entry.reason = "open " + entry.path + ": " + systemMessage(error);
            }
        }
        now.push_back(entry);
    }
    system.releaseDevSet(set);
    return now;
}

// Whether a HID interface may be opened changes on Windows only with a
// device event (its driver stack built anew), which the notifications bring.
void DeviceWatch::watchUnopenable(const std::vector<AttachedInterface>&) {}

// Windows handles fit in 32 bits, 64-bit Windows included (they are shared
// with 32-bit processes), so an int holds the event handle's value.
int DeviceWatch::waitable() const {
    return state_ != nullptr ? static_cast<int>(reinterpret_cast<intptr_t>(state_->changed)) : -1;
}

// Signalled for queued events as for device events: the look the next
// drainChanges() brings finds nothing new, and the queue is served.
void DeviceWatch::markQueued(bool queued) {
    if (queued) SetEvent(state_->changed);
}

bool DeviceWatch::drainChanges() {
    if (WaitForSingleObject(state_->changed, 0) != WAIT_OBJECT_0) return false;
    // Reset before the look that follows, so an event that comes during it
    // sets it again and is not lost.
    ResetEvent(state_->changed);
    return true;
}

int DeviceWatch::wait(int timeoutMs) {
    const DWORD woke = WaitForSingleObject(state_->changed, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (woke == WAIT_OBJECT_0) return 1;
    if (woke == WAIT_TIMEOUT) return 0;
    noteSystemFailure("wait for device events", GetLastError());
    return -1;
}

}  // namespace platform
