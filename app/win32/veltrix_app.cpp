#include "app/win32/veltrix_app.h"

#include <commctrl.h>

#include "app/win32/dialog_language.h"
#include "app/win32/veltrix_dlg.h"
#include "common/startup_order.h"

// Constructed first of all static objects: the application object, then the
// "WaitDev" mutex, then the session slots.
CVeltrixApp theApp VELTRIX_STARTUP_ORDER(VELTRIX_STARTUP_APP);

namespace {

const MsgMapEntry APP_ENTRIES[] = {{0, 0, 0, nullptr}};

// Brings the first instance's dialog to the front: the first top-level window,
// in Z order, that carries our property.
void activateFirstInstance(const wchar_t* name) {
    for (HWND window = GetWindow(GetDesktopWindow(), GW_CHILD); IsWindow(window);
         window = GetWindow(window, GW_HWNDNEXT)) {
        if (GetPropW(window, name) == nullptr) continue;
        if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
        SetForegroundWindow(GetLastActivePopup(window));
        return;
    }
}

}  // namespace

CVeltrixApp::CVeltrixApp() { m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART; }

const MsgMap* CVeltrixApp::GetMessageMap() const {
    static const MsgMap map = {CWinApp::GetMessageMap(), APP_ENTRIES};
    return &map;
}

BOOL CVeltrixApp::InitInstance() {
    const wchar_t* name = executableBaseName();
    HANDLE instance = CreateSemaphoreW(nullptr, 1, 1, name);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(instance);
        activateFirstInstance(name);
        return FALSE;
    }
    // The semaphore stays open for the life of the process.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    CWinApp::InitInstance();
    // No control container, shell manager or visual manager is needed by our
    // plain dialogs; the profile key is named but nothing is stored under it.
    SetRegistryKey(L"应用程序向导生成的本地应用程序");

    CDialogEx::SetResourceLanguage(dialogResourceLanguage());
    CVeltrixDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}
