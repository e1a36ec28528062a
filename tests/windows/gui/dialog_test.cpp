// Drives the real Veltrix.exe from outside, as a user would, under Wine with
// a display: finds its dialog, checks what it shows, clicks, types, and starts
// it twice. The program under test is named by VELTRIX_EXE.
//
// Without a receiver:   --gtest_filter=Dialog.*
// Against a receiver that may be cleared:  --gtest_filter=Clear.*
//   (tavrin-emu in serial mode through d:, or tavrin-hid on the hidraw test bed)
// Against a receiver whose paired mouse is on:  --gtest_filter=Refusal.*
// Against a device that answers as something else:  --gtest_filter=NotAReceiver.*
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the dialog says in each of its languages: the system's Chinese, and
// the English it shows where the user's UI language is another.
struct DialogWords {
    const wchar_t* caption;
    const wchar_t* button;
    const wchar_t* aboutCaption;
    const wchar_t* aboutName;
    const wchar_t* ok;
    const wchar_t* notFound;
    const wchar_t* cleared;
    const wchar_t* mark;
    const wchar_t* mouseOn;
    const wchar_t* notReceiver;
};
constexpr DialogWords CHINESE = {L"KestroTavrin安全", L"清除接收器配对", L"关于 Veltrix", L"Veltrix，版本 1.0", L"确定",
                                 L"没有找到Tavrin的设备", L"清除接收器配对成功", L"成功",
                                 L"请关闭配对鼠标,否则配对清除不掉", L"不是接收器"};
constexpr DialogWords ENGLISH = {L"KestroTavrin Security",
                                 L"Clear receiver pairing",
                                 L"About Veltrix",
                                 L"Veltrix, version 1.0",
                                 L"OK",
                                 L"No Tavrin receiver found",
                                 L"Pairing data cleared",
                                 L"Success",
                                 L"Switch the paired mouse off, or the pairing cannot be cleared",
                                 L"The device is not a receiver"};

// The runner says which language the dialog is started in (DIALOG_LANGUAGE=en
// beside an English LANG); Chinese otherwise.
const DialogWords& words() {
    const char* language = std::getenv("DIALOG_LANGUAGE");
    return language != nullptr && std::string(language) == "en" ? ENGLISH : CHINESE;
}

constexpr UINT IDM_ABOUTBOX = 0x10;

std::wstring programPath() {
    const char* path = std::getenv("VELTRIX_EXE");
    std::wstring wide;
    for (const char* p = path != nullptr ? path : "Veltrix.exe"; *p != '\0'; ++p) wide += static_cast<wchar_t>(*p);
    return wide;
}

// One step of the dialog's as its own thread took it (dialog_watch.dll):
// the message, whether it showed or enabled, the window, and when.
struct DialogStep {
    UINT message;
    bool set;
    HWND window;
    DWORD time;
};
std::vector<DialogStep> dialogSteps;

// Handles this thread's messages for up to `ms`: the dialog's steps come as
// thread messages, stamped with the time they were posted.
void pumpMessages(DWORD ms) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.hwnd == nullptr && msg.message == WM_APP)
            dialogSteps.push_back({LOWORD(msg.wParam), HIWORD(msg.wParam) != 0, reinterpret_cast<HWND>(msg.lParam),
                                   static_cast<DWORD>(msg.time)});
        else
            DispatchMessageW(&msg);
    }
}

template <class Pred>
bool waitFor(Pred pred, DWORD ms = 10000) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        if (pred()) return true;
        pumpMessages(20);
    }
    return pred();
}

std::wstring textOf(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

struct CaptionSearch {
    const wchar_t* caption;
    std::vector<HWND> found;
};

BOOL CALLBACK collectCaptioned(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<CaptionSearch*>(param);
    if (IsWindowVisible(window) && textOf(window) == search->caption) search->found.push_back(window);
    return TRUE;
}

std::vector<HWND> windowsCaptioned(const wchar_t* caption) {
    CaptionSearch search{caption, {}};
    EnumWindows(collectCaptioned, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// One running Veltrix.exe and its dialog.
class Running {
public:
    explicit Running(const std::wstring& exe = programPath()) {
        // Where dialog_watch.dll, once hooked in, reports the dialog's steps.
        SetEnvironmentVariableW(L"DIALOG_WATCHER_THREAD", std::to_wstring(GetCurrentThreadId()).c_str());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring command = L"\"" + exe + L"\"";
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process_)) {
            startError_ = GetLastError();
            return;
        }
        // A generous wait: under software emulation a start takes seconds.
        waitFor([&] { return (dialog = findOwnDialog()) != nullptr || exited(0); }, 60000);
        // The dialog is visible before its message loop first runs idle, and
        // Wine's modal loop shows the dialog normally at that moment: a
        // minimize sent before it would be undone.
        if (dialog != nullptr) WaitForInputIdle(process_.hProcess, 60000);
    }
    ~Running() {
        if (process_.hProcess == nullptr) return;
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            if (dialog != nullptr) PostMessageW(dialog, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(process_.hProcess, 5000) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 1);
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    bool exited(DWORD ms) const { return WaitForSingleObject(process_.hProcess, ms) == WAIT_OBJECT_0; }
    // Why no dialog was found, for a failed start's message.
    std::string why() const {
        std::ostringstream text;
        if (process_.hProcess == nullptr)
            text << "the program did not start (error " << startError_ << ")";
        else if (exited(0))
            text << "the program ended with status " << exitCode() << " before its dialog was found";
        else
            text << "the program shows no dialog";
        return text.str();
    }
    DWORD exitCode() const {
        DWORD code = 99;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }
    HWND item(int id) const { return GetDlgItem(dialog, id); }
    void click() const { PostMessageW(item(1), BM_CLICK, 0, 0); }

    HWND dialog = nullptr;

private:
    HWND findOwnDialog() const {
        for (HWND window : windowsCaptioned(words().caption)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            if (pid == process_.dwProcessId) return window;
        }
        return nullptr;
    }
    PROCESS_INFORMATION process_{};
    DWORD startError_ = 0;
};

// Wine starts the desktop's own process (explorer) when a program first asks
// for the desktop window, and waits only ten seconds for it to be ready; when
// it is not, Wine makes a desktop window no process manages, and no dialog
// can be created on that desktop from then on. Under software emulation, the
// first start in a fresh prefix, with Wine's services starting at the same
// moment, takes longer than that. So this process starts explorer itself, as
// Wine would, waits as long as it takes until it is ready, and only then
// asks for the desktop window. The desktop then stays up while this process
// lives, for every start that follows.
class DesktopReady : public ::testing::Environment {
public:
    void SetUp() override {
        startExplorer();
        const bool ready = waitFor(
            [] {
                DWORD owner = 0;
                GetWindowThreadProcessId(GetDesktopWindow(), &owner);
                return owner != 0 && owner != GetCurrentProcessId();
            },
            60000);
        ASSERT_TRUE(ready) << "the desktop did not come up";
    }

private:
    // The 64-bit explorer, as Wine starts it, from a 32-bit process too. Where
    // one manages the desktop already, the new one ends at once.
    static void startExplorer() {
        // On Windows itself the shell is there already.
        if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr) return;
        PVOID redirection = nullptr;
        const BOOL redirected = Wow64DisableWow64FsRedirection(&redirection);
        wchar_t windows[MAX_PATH] = {};
        GetSystemWindowsDirectoryW(windows, MAX_PATH);
        const std::wstring program = std::wstring(windows) + L"\\system32\\explorer.exe";
        std::wstring command = L"\"" + program + L"\" /desktop";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                           &startup, &process)) {
            WaitForInputIdle(process.hProcess, 600000);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        if (redirected) Wow64RevertWow64FsRedirection(redirection);
    }
};
::testing::Environment* const desktopReady = ::testing::AddGlobalTestEnvironment(new DesktopReady);

// A control's rectangle in the dialog's client coordinates.
RECT clientRectOf(HWND dialog, HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Dialog units as this dialog maps them. MapDialogRect works only inside the
// dialog's own process, so the base units come from the dialog's client size,
// which is 165 x 57 units; positions may then differ by a pixel of rounding.
struct DialogUnits {
    double x;
    double y;
};

DialogUnits unitsOf(HWND dialog) {
    RECT client;
    GetClientRect(dialog, &client);
    return DialogUnits{client.right / 165.0, client.bottom / 57.0};
}

void expectAt(HWND dialog, HWND control, int x, int y, int w, int h, const char* what) {
    const DialogUnits units = unitsOf(dialog);
    const RECT actual = clientRectOf(dialog, control);
    EXPECT_NEAR(actual.left, x * units.x, 1.5) << what;
    EXPECT_NEAR(actual.top, y * units.y, 1.5) << what;
    EXPECT_NEAR(actual.right - actual.left, w * units.x, 1.5) << what;
    EXPECT_NEAR(actual.bottom - actual.top, h * units.y, 1.5) << what;
}

void pressKey(HWND window, WORD key) {
    SetForegroundWindow(window);
    INPUT input[2] = {};
    input[0].type = INPUT_KEYBOARD;
    input[0].ki.wVk = key;
    input[1] = input[0];
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
}


TEST(Dialog, LooksAsDesigned) {
    Running app;
    ASSERT_NE(app.dialog, nullptr) << app.why();
    EXPECT_EQ(textOf(app.dialog), words().caption);
    EXPECT_EQ(textOf(app.item(1)), words().button);
    EXPECT_EQ(textOf(app.item(1000)), L"");
    EXPECT_EQ(textOf(app.item(1001)), L"");

    const LONG style = GetWindowLongW(app.dialog, GWL_STYLE);
    for (LONG bit : {static_cast<LONG>(WS_POPUP), static_cast<LONG>(WS_VISIBLE), static_cast<LONG>(WS_CAPTION),
                     static_cast<LONG>(WS_SYSMENU), static_cast<LONG>(DS_MODALFRAME)})
        EXPECT_EQ(style & bit, bit);
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    const LONG exStyle = GetWindowLongW(app.dialog, GWL_EXSTYLE);
    EXPECT_EQ(exStyle & (WS_EX_TOPMOST | WS_EX_APPWINDOW), WS_EX_TOPMOST | WS_EX_APPWINDOW);

    const LONG button = GetWindowLongW(app.item(1), GWL_STYLE);
    EXPECT_EQ(button & 0x0F, BS_DEFPUSHBUTTON);
    EXPECT_EQ(button & (WS_VISIBLE | WS_TABSTOP), WS_VISIBLE | WS_TABSTOP);
    for (int id : {1000, 1001}) {
        const LONG s = GetWindowLongW(app.item(id), GWL_STYLE);
        EXPECT_EQ(s & SS_TYPEMASK, SS_CENTER) << id;
        EXPECT_EQ(s & (WS_VISIBLE | WS_GROUP), WS_VISIBLE | WS_GROUP) << id;
    }

    // At the dialog's 15-point font a dialog unit spans more than a pixel.
    const DialogUnits units = unitsOf(app.dialog);
    EXPECT_GT(units.x, 1.0);
    EXPECT_GT(units.y, 1.0);
    expectAt(app.dialog, app.item(1), 43, 27, 66, 27, "button");
    expectAt(app.dialog, app.item(1000), 0, 4, 162, 18, "result line");
    expectAt(app.dialog, app.item(1001), 109, 25, 53, 29, "success mark");
}

TEST(Dialog, ClickWithoutAReceiver) {
    Running app;
    ASSERT_NE(app.dialog, nullptr) << app.why();
    app.click();
    ASSERT_TRUE(waitFor([&] { return textOf(app.item(1000)) == words().notFound; }));
    EXPECT_TRUE(waitFor([&] { return IsWindowEnabled(app.item(1)) != FALSE; }));
    EXPECT_FALSE(IsWindowVisible(app.item(1001)));
    EXPECT_FALSE(app.exited(0));
}

TEST(Dialog, EnterRunsTheProcedureAndKeepsTheDialog) {
    Running app;
    ASSERT_NE(app.dialog, nullptr) << app.why();
    SetWindowTextW(app.item(1000), L"before");
    pressKey(app.dialog, VK_RETURN);
    EXPECT_TRUE(waitFor([&] { return textOf(app.item(1000)) == words().notFound; }));
    EXPECT_FALSE(app.exited(500));
    EXPECT_TRUE(IsWindow(app.dialog));
}

HWND focusOf(HWND dialog) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) ? info.hwndFocus : nullptr;
}

TEST(Dialog, TwoEntersInARowRunTheProcedureTwice) {
    Running app;
    ASSERT_NE(app.dialog, nullptr) << app.why();
    pressKey(app.dialog, VK_RETURN);
    ASSERT_TRUE(waitFor([&] { return textOf(app.item(1000)) == words().notFound && IsWindowEnabled(app.item(1)); }));
    // The button had the focus when it was disabled; it has it again.
    EXPECT_TRUE(waitFor([&] { return focusOf(app.dialog) == app.item(1); }));
    SetWindowTextW(app.item(1000), L"between");
    pressKey(app.dialog, VK_RETURN);
    EXPECT_TRUE(waitFor([&] { return textOf(app.item(1000)) == words().notFound; }));
}

TEST(Dialog, EscapeAndTheCloseBoxEndTheProgram) {
    {
        Running app;
        ASSERT_NE(app.dialog, nullptr) << app.why();
        pressKey(app.dialog, VK_ESCAPE);
        EXPECT_TRUE(app.exited(5000));
    }
    {
        Running app;
        ASSERT_NE(app.dialog, nullptr) << app.why();
        PostMessageW(app.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);  // what the close box sends
        EXPECT_TRUE(app.exited(5000));
    }
}

TEST(Dialog, AboutBoxOpensAndReturns) {
    Running app;
    ASSERT_NE(app.dialog, nullptr) << app.why();
    PostMessageW(app.dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    HWND about = nullptr;
    ASSERT_TRUE(waitFor([&] {
        const std::vector<HWND> found = windowsCaptioned(words().aboutCaption);
        about = found.empty() ? nullptr : found[0];
        return about != nullptr;
    }));
    CaptionSearch name{words().aboutName, {}};
    EnumChildWindows(about, collectCaptioned, reinterpret_cast<LPARAM>(&name));
    const bool nameShown = !name.found.empty();
    EXPECT_TRUE(nameShown);
    EXPECT_EQ(textOf(GetDlgItem(about, IDOK)), words().ok);
    // Modal over the main dialog: owned by it, which takes no clicks meanwhile.
    EXPECT_EQ(GetWindow(about, GW_OWNER), app.dialog);
    EXPECT_TRUE(waitFor([&] { return IsWindowEnabled(app.dialog) == FALSE; }));
    PostMessageW(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
    EXPECT_TRUE(waitFor([&] { return !IsWindow(about); }));
    EXPECT_TRUE(waitFor([&] { return IsWindowEnabled(app.dialog) != FALSE; }));
    EXPECT_FALSE(app.exited(300));
    EXPECT_TRUE(IsWindow(app.dialog));
}

TEST(Dialog, ASecondStartActivatesTheFirst) {
    Running first;
    ASSERT_NE(first.dialog, nullptr) << first.why();
    // Asked again until it holds: the idle wait above can end a moment
    // before the modal loop's own first show.
    ASSERT_TRUE(waitFor([&] {
        if (IsIconic(first.dialog) != FALSE) return true;
        ShowWindow(first.dialog, SW_MINIMIZE);
        return false;
    }));
    Running second;
    EXPECT_TRUE(second.exited(10000));
    EXPECT_EQ(second.exitCode(), 0u);
    EXPECT_EQ(second.dialog, nullptr);
    EXPECT_EQ(windowsCaptioned(words().caption).size(), 1u);
    EXPECT_TRUE(waitFor([&] { return IsIconic(first.dialog) == FALSE; }));
    EXPECT_TRUE(waitFor([&] { return GetForegroundWindow() == first.dialog; }));
}

TEST(Dialog, ACopyUnderAnotherNameRunsBesideIt) {
    Running first;
    ASSERT_NE(first.dialog, nullptr) << first.why();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring copy = std::wstring(temp) + L"VeltrixCopy.exe";
    ASSERT_TRUE(CopyFileW(programPath().c_str(), copy.c_str(), FALSE));
    {
        Running second(copy);
        EXPECT_NE(second.dialog, nullptr) << second.why();
        EXPECT_FALSE(second.exited(500));
        EXPECT_EQ(windowsCaptioned(words().caption).size(), 2u);
    }
    DeleteFileW(copy.c_str());
}

TEST(Dialog, VersionResourceSays1003InChinese) {
    const std::wstring path = programPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000003u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000003u);
    WORD* translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    EXPECT_EQ(translation[0], 0x0804);  // Chinese (PRC)
    EXPECT_EQ(translation[1], 1200);    // Unicode
}

// dialog_watch.dll hooked into the dialog's thread for as long as this
// lives: each show, enable and text the thread sends from then on is
// recorded in dialogSteps.
class DialogWatch {
public:
    explicit DialogWatch(HWND dialog) {
        dialogSteps.clear();
        module_ = LoadLibraryW(L"dialog_watch.dll");
        const auto watch = module_ != nullptr ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void (*)()>(
                                                    GetProcAddress(module_, "watchDialog")))
                                              : nullptr;
        if (watch != nullptr)
            hook_ = SetWindowsHookExW(WH_CALLWNDPROC, watch, module_, GetWindowThreadProcessId(dialog, nullptr));
    }
    ~DialogWatch() {
        if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
        if (module_ != nullptr) FreeLibrary(module_);
    }
    bool hooked() const { return hook_ != nullptr; }
    // The steps on these windows, in the order the thread took them, and
    // the index of each in dialogSteps.
    std::string order(HWND button, HWND mark, std::vector<size_t>* at = nullptr) const {
        std::string text;
        for (size_t i = 0; i < dialogSteps.size(); ++i) {
            const DialogStep& step = dialogSteps[i];
            std::string name;
            if (step.window == button && step.message == WM_ENABLE) name = step.set ? "button on" : "button off";
            if (step.window == mark && step.message == WM_SHOWWINDOW) name = step.set ? "mark shown" : "mark hidden";
            if (step.window == mark && step.message == WM_SETTEXT) name = "mark text";
            if (name.empty()) continue;
            text += (text.empty() ? "" : ", ") + name;
            if (at != nullptr) at->push_back(i);
        }
        return text;
    }

private:
    HMODULE module_ = nullptr;
    HHOOK hook_ = nullptr;
};

// Against a receiver that may be cleared; leaves the dialog up until the
// script has taken its screenshot (it signals through files in the current
// directory).
TEST(Clear, ClickClearsTheEmulatedReceiver) {
    Running app;
    ASSERT_NE(app.dialog, nullptr) << app.why();
    const DialogWatch watch(app.dialog);
    ASSERT_TRUE(watch.hooked()) << "dialog_watch.dll not hooked in: error " << GetLastError();
    app.click();
    ASSERT_TRUE(waitFor([&] { return textOf(app.item(1000)) == words().cleared; }, 30000));
    EXPECT_TRUE(waitFor([&] { return IsWindowVisible(app.item(1001)) != FALSE; }));
    EXPECT_TRUE(waitFor([&] { return textOf(app.item(1001)) == words().mark; })) << textOf(app.item(1001)).size();
    // The steps by the dialog's own thread and clock, whenever this process
    // saw them: the button off and the mark hidden for the procedure; the
    // mark shown and given its text; the button back only after the 700 ms
    // pause (each report is stamped as the thread posts it, in whole
    // milliseconds: a little is allowed for the rounding).
    const HWND button = app.item(1);
    const HWND mark = app.item(1001);
    EXPECT_TRUE(waitFor([&] { return watch.order(button, mark).find("button on") != std::string::npos; }));
    std::vector<size_t> at;
    ASSERT_EQ(watch.order(button, mark, &at), "button off, mark hidden, mark shown, mark text, button on");
    EXPECT_GE(dialogSteps[at[4]].time - dialogSteps[at[3]].time, 690u);

    CloseHandle(CreateFileW(L"screenshot.wanted", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    waitFor([] { return GetFileAttributesW(L"screenshot.taken") != INVALID_FILE_ATTRIBUTES; }, 30000);
}

// A click whose procedure ends without clearing: the outcome in the result
// line, the button back, no success mark.
void expectRefusal(const std::wstring& outcome) {
    Running app;
    ASSERT_NE(app.dialog, nullptr) << app.why();
    app.click();
    EXPECT_TRUE(waitFor([&] { return textOf(app.item(1000)) == outcome; }, 30000));
    EXPECT_TRUE(waitFor([&] { return IsWindowEnabled(app.item(1)) != FALSE; }));
    EXPECT_FALSE(IsWindowVisible(app.item(1001)));
}

// Against a receiver whose paired mouse is on.
TEST(Refusal, AMouseThatIsOnIsNamed) { expectRefusal(words().mouseOn); }

// Against a device whose device information says it is no receiver.
TEST(NotAReceiver, TheDeviceIsNamed) { expectRefusal(words().notReceiver); }

}  // namespace
