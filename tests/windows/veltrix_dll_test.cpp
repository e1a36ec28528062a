// veltrix.dll as a plug-in host uses it: loaded at run time with LoadLibrary,
// its functions taken by name, and unloaded again with FreeLibrary. Links
// nothing of the library; the path of the DLL comes in VELTRIX_DLL (the
// runner gives the build's own).
#include <gtest/gtest.h>
#include <windows.h>
// clang-format off
#include <dbt.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <string>

#include "veltrix/errors.h"
#include "veltrix/monitor.h"

namespace {

// The DLL's functions by name, as a program that does not link it takes them.
struct Library {
    HMODULE module = nullptr;
    decltype(&veltrix_monitor_open) monitorOpen = nullptr;
    decltype(&veltrix_monitor_close) monitorClose = nullptr;
    decltype(&veltrix_last_error) lastError = nullptr;

    template <class Fn>
    void take(Fn* into, const char* name) {
        *into = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    bool load() {
        const char* path = std::getenv("VELTRIX_DLL");
        if (path == nullptr) return false;
        module = LoadLibraryA(path);
        if (module == nullptr) return false;
        take(&monitorOpen, "veltrix_monitor_open");
        take(&monitorClose, "veltrix_monitor_close");
        take(&lastError, "veltrix_last_error");
        return monitorOpen != nullptr && monitorClose != nullptr && lastError != nullptr;
    }
};

bool dllLoaded() { return GetModuleHandleW(L"veltrix.dll") != nullptr; }

// A plug-in host unloads the DLL while a monitor is still open. The monitor's
// thread, whose window procedure is the DLL's code, keeps the DLL loaded: a
// device event reaching its window afterwards is handled (an unloaded DLL
// would take the process down with a page fault right there). Once that thread
// ends, the DLL goes.
TEST(VeltrixDll, MonitorLeftOpenAtUnloadKeepsTheDllUntilItsThreadEnds) {
    Library dll;
    ASSERT_TRUE(dll.load()) << "set VELTRIX_DLL to veltrix.dll's path (error " << GetLastError() << ")";
    veltrix_monitor* monitor = dll.monitorOpen(0);
    ASSERT_NE(monitor, nullptr) << dll.lastError();
    const HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"VeltrixDeviceWatch", nullptr);
    ASSERT_NE(window, nullptr);
    DWORD process = 0;
    const DWORD threadId = GetWindowThreadProcessId(window, &process);
    ASSERT_EQ(process, GetCurrentProcessId());
    const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, threadId);
    ASSERT_NE(thread, nullptr);

    FreeLibrary(dll.module);
    EXPECT_TRUE(dllLoaded());
    // Returns once the monitor's thread has run its window procedure on it.
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0, SMTO_NORMAL, 10000, &answer), 0)
        << "error " << GetLastError();

    // The monitor cannot be closed any more (its code is no longer this
    // program's to call); the thread ending its loop stands in for the
    // process's end.
    ASSERT_TRUE(PostThreadMessageW(threadId, WM_QUIT, 0, 0));
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_FALSE(dllLoaded());
    WNDCLASSEXW left{};
    left.cbSize = sizeof left;
    EXPECT_FALSE(GetClassInfoExW(dll.module, L"VeltrixDeviceWatch", &left));
}

}  // namespace
