// veltrix.dll as a plug-in host uses it: loaded at run time with LoadLibrary,
// its functions taken by name, and unloaded again with FreeLibrary. Links
// nothing of the library; the path of the DLL comes in VELTRIX_DLL (the
// runner gives the build's own). The reasons' case wants a locale whose
// system messages are not ASCII: run-under-wine.sh runs this program with
// LC_ALL=zh_CN.UTF-8 (Wine's ANSI code page then is 936, GBK).
#include <gtest/gtest.h>
#include <windows.h>
// clang-format off
#include <dbt.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "veltrix/errors.h"
#include "veltrix/monitor.h"

namespace {

// The DLL's functions by name, as a program that does not link it takes them.
struct Library {
    HMODULE module = nullptr;
    decltype(&veltrix_monitor_open) monitorOpen = nullptr;
    decltype(&veltrix_monitor_fd) monitorFd = nullptr;
    decltype(&veltrix_monitor_next) monitorNext = nullptr;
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
        take(&monitorFd, "veltrix_monitor_fd");
        take(&monitorNext, "veltrix_monitor_next");
        take(&monitorClose, "veltrix_monitor_close");
        take(&lastError, "veltrix_last_error");
        return monitorOpen != nullptr && monitorFd != nullptr && monitorNext != nullptr && monitorClose != nullptr &&
               lastError != nullptr;
    }
};

bool dllLoaded() { return GetModuleHandleW(L"veltrix.dll") != nullptr; }

// How many handles this process holds, from the system's table of all
// handles (GetProcessHandleCount answers 0 under Wine 8). -1 when it cannot
// be had.
long handleCount() {
    struct Entry {
        void* object;
        ULONG_PTR process;
        ULONG_PTR value;
        ULONG access;
        USHORT backTrace;
        USHORT type;
        ULONG attributes;
        ULONG reserved;
    };
    struct Table {
        ULONG_PTR count;
        ULONG_PTR reserved;
        Entry entries[1];
    };
    constexpr ULONG EXTENDED_HANDLE_INFORMATION = 64;
    constexpr LONG INFO_LENGTH_MISMATCH = static_cast<LONG>(0xC0000004);
    using Query = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) return -1;
    std::vector<char> buffer(1 << 16);
    LONG status;
    ULONG needed = 0;
    while ((status = query(EXTENDED_HANDLE_INFORMATION, buffer.data(), static_cast<ULONG>(buffer.size()), &needed)) ==
           INFO_LENGTH_MISMATCH)
        buffer.resize(buffer.size() * 2);
    if (status != 0) return -1;
    const auto* table = reinterpret_cast<const Table*>(buffer.data());
    long count = 0;
    for (ULONG_PTR i = 0; i < table->count; ++i)
        if (table->entries[i].process == GetCurrentProcessId()) ++count;
    return count;
}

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

// veltrix.dll loaded on a thread of its own, which ends before the caller
// unloads it; with `monitor`, a monitor is opened and closed there too. A
// thread that ran the DLL's code (its start-up included) keeps what the
// DLL's statically linked thread library made for it (a handle on the thread
// and an event) until it ends; and the first thread-local variable the DLL
// uses makes two semaphores that stay for good. Should the DLL be unloaded
// first, those are left behind: the toolchain's, not what is counted here.
struct ThreadLoad {
    Library dll;
    bool monitor = false;
    bool done = false;

    static DWORD WINAPI run(void* context) {
        auto* load = static_cast<ThreadLoad*>(context);
        if (!load->dll.load()) return 1;
        if (load->monitor) {
            veltrix_monitor* opened = load->dll.monitorOpen(VELTRIX_MONITOR_PRESENT);
            if (opened == nullptr) return 1;
            load->dll.monitorClose(opened);
        }
        load->done = true;
        return 0;
    }
};

HMODULE loadOnAThreadOfItsOwn(bool monitor) {
    ThreadLoad load;
    load.monitor = monitor;
    const HANDLE thread = CreateThread(nullptr, 0, ThreadLoad::run, &load, 0, nullptr);
    if (thread == nullptr) return nullptr;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return load.done ? load.dll.module : nullptr;
}

// Each load makes the DLL's process-wide objects (the "WaitDev" mutex among
// them), and each unload must let them go: a host that loads and unloads the
// DLL for every use would gather handles otherwise. The first cycle is not
// counted, since the system DLLs it brings in may keep what they make once;
// it opens and closes a monitor, which, closed, holds the DLL no more.
TEST(VeltrixDll, LoadAndUnloadLeaveNoHandleBehind) {
    ASSERT_FALSE(dllLoaded());
    const HMODULE first = loadOnAThreadOfItsOwn(true);
    ASSERT_NE(first, nullptr);
    FreeLibrary(first);
    ASSERT_FALSE(dllLoaded());

    const long before = handleCount();
    ASSERT_GT(before, 0);
    constexpr int cycles = 8;
    for (int i = 0; i < cycles; ++i) {
        const HMODULE module = loadOnAThreadOfItsOwn(false);
        ASSERT_NE(module, nullptr);
        FreeLibrary(module);
        ASSERT_FALSE(dllLoaded());
    }
    EXPECT_EQ(handleCount(), before);
    // Nothing else holds the mutex: with the DLL gone it no longer exists.
    const HANDLE waitDev = OpenMutexA(SYNCHRONIZE, FALSE, "WaitDev");
    EXPECT_EQ(waitDev, nullptr);
    if (waitDev != nullptr) CloseHandle(waitDev);
}

// The library's texts are UTF-8, the system's reasons in them included,
// whatever the ANSI code page. A wait on a handle the system refuses (the
// monitor's own, closed behind its back) is a system failure any machine
// can have without a receiver; the monitor's close then closes it a second
// time, which the system refuses and nothing else notices.
TEST(VeltrixDll, SystemReasonIsUtf8) {
    Library dll;
    ASSERT_TRUE(dll.load());
    wchar_t* system = nullptr;
    ASSERT_NE(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                             nullptr, ERROR_INVALID_HANDLE, 0, reinterpret_cast<wchar_t*>(&system), 0, nullptr),
              0u);
    const std::wstring expected = system;
    LocalFree(system);
    bool translated = false;
    for (wchar_t c : expected) translated = translated || c > 0x7F;
    ASSERT_TRUE(translated) << "the system's messages are plain ASCII in this locale (ANSI code page " << GetACP()
                            << "): run with LC_ALL=zh_CN.UTF-8";

    veltrix_monitor* monitor = dll.monitorOpen(0);
    ASSERT_NE(monitor, nullptr) << dll.lastError();
    CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(dll.monitorFd(monitor))));
    veltrix_event event{};
    EXPECT_EQ(dll.monitorNext(monitor, &event, 50), -1);
    const std::string reason = dll.lastError();
    dll.monitorClose(monitor);
    FreeLibrary(dll.module);

    wchar_t decoded[512] = {};
    ASSERT_GT(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reason.c_str(), -1, decoded, 512), 0)
        << "not UTF-8: " << reason;
    // "wait for device events: " and the system's message (its closing
    // punctuation may be left off).
    const std::wstring text = decoded;
    const std::wstring what = L"wait for device events: ";
    ASSERT_EQ(text.compare(0, what.size(), what), 0) << reason;
    const std::wstring message = text.substr(what.size());
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(expected.compare(0, message.size(), message), 0) << reason;
}

}  // namespace
