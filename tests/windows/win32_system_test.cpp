// The Win32 backend against what Wine really serves: SetupAPI and HID.DLL on
// a machine with no receiver (only Wine's own virtual mouse and keyboard),
// the location property looked up at run time, the working configuration in
// the current directory, and the "WaitDev" mutex seen from a second process.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "port/port_config.h"
#include "port/usb_port_comm.h"
#include "sdk/device_api.h"
#include "sdk/lock_hooks.h"
#include "veltrix/dev_name_entry.h"
#include "veltrix/errors.h"
#include "veltrix/monitor.h"
#include "veltrix/port_api.h"
#include "veltrix/ret_codes.h"

namespace {

TEST(Win32System, EnumerationWithoutAReceiverListsNothing) {
    char list[DEV_NAME_LIST_MAX * sizeof(devNameEntry)];
    std::memset(list, 0x5A, sizeof list);
    uint16_t pid = 0x1234;
    EXPECT_EQ(PORT_GetusbPortDevNameA(0, list, 1, &pid), 0);
    EXPECT_EQ(pid, 0);
    for (char c : list) ASSERT_EQ(c, 0x5A);  // the buffer is untouched

    uint32_t hDev = 0;
    EXPECT_EQ(DNM_OpenDeviceA(&hDev, 1, nullptr), static_cast<uint32_t>(RET_SDK_BAD_HANDLE));
    EXPECT_EQ(hDev, 0u);
}

TEST(Win32System, LocationPropertyIsFoundButNoLocationOpens) {
    EXPECT_TRUE(platform::os().hasLocationProperty());
    CUsbPortComm port;
    port.devOption.nPort = 3;
    port.devOption.hubNo = 1;
    EXPECT_EQ(port.InitialByPort(&port, -1), static_cast<uint32_t>(RET_DRIVER_DEV_NOT_EXIST));
    EXPECT_FALSE(port.hid.writeOpen());
}

TEST(Win32System, WorkingConfigurationComesFromTheCurrentDirectory) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("veltrix-cwd-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "wystFile.ini") << "[SE_CONFIG]\r\nqvsWorkVid=1234\r\nqvsWorkPid=0xABCD,0x1\r\nqvsWorkMi=2\r\n";
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.string().c_str()));
    uint32_t vid = 0;
    uint32_t pid = 0;
    readIniUsbId(&vid, &pid);
    const WorkIds ids = readWorkIds();
    SetCurrentDirectoryA(previous);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(vid, 0x1234u);
    EXPECT_EQ(pid, 0xABCDu);
    EXPECT_EQ(ids.mi, 2);
}

// A current folder whose name the ANSI code page cannot spell (Chinese on a
// Western system's 1252): its working configuration is read all the same,
// not passed over for a path of question marks.
TEST(Win32System, WorkingConfigurationInAFolderTheAnsiCodePageCannotSpell) {
    const std::wstring name = L"\u7528\u6237 \u63A5\u6536\u5668";  // 用户 接收器
    BOOL unspellable = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, nullptr, 0, nullptr, &unspellable);
    if (!unspellable)
        GTEST_SKIP() << "code page " << GetACP() << " spells the folder's name; this case needs one that cannot "
                     << "(1252: run Wine with LANG=en_US.UTF-8)";
    wchar_t temp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring parent = temp + (L"veltrix-wide-cwd-" + std::to_wstring(GetCurrentProcessId()));
    const std::wstring dir = parent + L"\\" + name;
    const std::wstring file = dir + L"\\wystFile.ini";
    ASSERT_TRUE(CreateDirectoryW(parent.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    const HANDLE ini = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(ini, INVALID_HANDLE_VALUE);
    const char text[] = "[SE_CONFIG]\r\nqvsWorkVid=0x1234\r\nqvsWorkPid=0xABCD,0x1\r\nqvsWorkMi=2\r\n";
    DWORD written = 0;
    WriteFile(ini, text, sizeof text - 1, &written, nullptr);
    CloseHandle(ini);
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    const bool entered = SetCurrentDirectoryW(dir.c_str()) != FALSE;
    uint32_t vid = 0;
    uint32_t pid = 0;
    readIniUsbId(&vid, &pid);
    const WorkIds ids = readWorkIds();
    SetCurrentDirectoryW(previous);
    DeleteFileW(file.c_str());
    RemoveDirectoryW(dir.c_str());
    RemoveDirectoryW(parent.c_str());
    ASSERT_TRUE(entered);
    EXPECT_EQ(written, sizeof text - 1);
    EXPECT_EQ(vid, 0x1234u);
    EXPECT_EQ(pid, 0xABCDu);
    EXPECT_EQ(ids.mi, 2);
}

// Profile text comes back in UTF-8, cut to the buffer as the ANSI function
// cuts it but never inside a character, and the count is what was kept.
TEST(Win32System, ProfileTextComesBackInUtf8CutBetweenCharacters) {
    wchar_t temp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring file = temp + (L"veltrix-profile-" + std::to_wstring(GetCurrentProcessId()) + L".ini");
    // UTF-16 with its byte-order mark, which the profile functions read as
    // such on any code page.
    const wchar_t text[] = L"\uFEFF[S]\r\nname=\u63A5\u6536\u5668\r\n";  // 接收器
    const HANDLE ini = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(ini, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(ini, text, sizeof text - sizeof text[0], &written, nullptr);
    CloseHandle(ini);
    char path[MAX_PATH * 3];
    ASSERT_GT(WideCharToMultiByte(CP_UTF8, 0, file.c_str(), -1, path, sizeof path, nullptr, nullptr), 0);
    char whole[16];
    const uint32_t wholeCount = platform::os().profileString("S", "name", "", whole, sizeof whole, path);
    char cut[16];
    std::memset(cut, '#', sizeof cut);
    // Room for five bytes: the first character (three), not two thirds of the second.
    const uint32_t cutCount = platform::os().profileString("S", "name", "", cut, 6, path);
    DeleteFileW(file.c_str());
    EXPECT_EQ(written, sizeof text - sizeof text[0]);
    EXPECT_EQ(wholeCount, 9u);
    EXPECT_STREQ(whole, "\xE6\x8E\xA5\xE6\x94\xB6\xE5\x99\xA8");
    EXPECT_EQ(cutCount, 3u);
    EXPECT_STREQ(cut, "\xE6\x8E\xA5");
}

// Runs the probe in a second process; its exit status tells whether a mutex
// of that name exists.
DWORD probeMutex(const std::string& name) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string probe = (std::filesystem::path(self).parent_path() / "waitdev_probe.exe").string();
    std::string command = "\"" + probe + "\" " + name;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 98;
    WaitForSingleObject(process.hProcess, 30000);
    DWORD exitCode = 99;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

TEST(Win32System, WaitDevMutexIsSeenByASecondProcess) {
    EXPECT_EQ(cosLockByDevName("any"), 1);  // the hooks lock nothing
    EXPECT_EQ(probeMutex("WaitDev"), 0u);
    EXPECT_EQ(probeMutex("NoSuchVeltrixMutex"), 1u);
}

// The monitor's waitable is a real event handle, quiet while nothing is
// plugged in; closing ends the monitor's own thread (a close that hung would
// hang the suite) and leaves no window class behind, and two monitors live
// side by side.
TEST(Win32System, MonitorGivesAnEventHandleAndClosesCleanly) {
    veltrix_monitor* first = veltrix_monitor_open(VELTRIX_MONITOR_PRESENT);
    ASSERT_NE(first, nullptr) << veltrix_last_error();
    veltrix_monitor* second = veltrix_monitor_open(0);
    ASSERT_NE(second, nullptr) << veltrix_last_error();
    const HANDLE ready = reinterpret_cast<HANDLE>(static_cast<intptr_t>(veltrix_monitor_fd(first)));
    EXPECT_NE(veltrix_monitor_fd(first), veltrix_monitor_fd(second));
    EXPECT_EQ(WaitForSingleObject(ready, 0), WAIT_TIMEOUT);
    veltrix_event event{};
    EXPECT_EQ(veltrix_monitor_next(first, &event, 100), 0);  // no receiver on this machine
    veltrix_monitor_close(second);
    veltrix_monitor_close(first);
    // Nothing left registered once the last monitor is gone: a DLL's window
    // class outlives the DLL, and would point into unloaded code.
    WNDCLASSEXW left{};
    left.cbSize = sizeof left;
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), L"VeltrixDeviceWatch", &left));
    EXPECT_EQ(veltrix_monitor_fd(nullptr), -1);
    EXPECT_EQ(veltrix_monitor_next(nullptr, &event, 0), -1);
    EXPECT_STRNE(veltrix_last_error(), "");
}

}  // namespace
