#include "app/win32/framework/framework.h"

namespace {

const wchar_t* const DIALOG_OBJECT_PROPERTY = L"VeltrixDialogObject";

// The dialog whose window is being created by DoModal; one at a time, since
// everything runs on the one user-interface thread. Each dialog keeps its own
// hook, so a dialog opened from another's handler leaves the outer one's alone.
CDialogEx* creating = nullptr;
int hooksInstalled = 0;

bool matches(const MsgMapEntry& entry, UINT message, WPARAM wParam) {
    if (entry.message != message) return false;
    if (message != WM_COMMAND) return true;
    return LOWORD(wParam) == entry.id && HIWORD(wParam) == entry.code;
}

const MsgMapEntry NO_ENTRIES[] = {{0, 0, 0, nullptr}};
const MsgMap CMD_TARGET_MAP = {nullptr, NO_ENTRIES};
const MsgMap DIALOG_MAP = {&CMD_TARGET_MAP, NO_ENTRIES};

const MsgMapEntry APP_ENTRIES[] = {
    {WM_COMMAND, BN_CLICKED, ID_HELP, msgHandler<&CWinApp::OnHelp>()},
    {0, 0, 0, nullptr},
};
const MsgMap APP_MAP = {&CMD_TARGET_MAP, APP_ENTRIES};

}  // namespace

const MsgMap* CCmdTarget::GetMessageMap() const { return &CMD_TARGET_MAP; }

bool CCmdTarget::OnCmdMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    for (const MsgMap* map = GetMessageMap(); map != nullptr; map = map->base) {
        for (const MsgMapEntry* e = map->entries; e->message != 0; ++e) {
            if (!matches(*e, message, wParam)) continue;
            result = e->handler(this, message, wParam, lParam);
            return true;
        }
    }
    return false;
}

WideText::WideText(const char* utf8) {
    text_[0] = L'\0';
    if (utf8 != nullptr && MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text_, 512) == 0) text_[0] = L'\0';
}

CFont::~CFont() {
    if (m_hObject != nullptr) DeleteObject(m_hObject);
}

BOOL CFont::CreatePointFont(int tenths, const wchar_t* face) {
    HDC screen = GetDC(nullptr);
    LOGFONTW font{};
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfHeight = -MulDiv(tenths, GetDeviceCaps(screen, LOGPIXELSY), 720);
    lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
    ReleaseDC(nullptr, screen);
    m_hObject = CreateFontIndirectW(&font);
    return m_hObject != nullptr;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    control.m_hWnd = GetDlgItem(dx->m_pDlgWnd->GetSafeHwnd(), id);
}

const MsgMap* CDialogEx::GetMessageMap() const { return &DIALOG_MAP; }

BOOL CDialogEx::OnInitDialog() {
    CDataExchange dx(this);
    DoDataExchange(&dx);
    return TRUE;
}

LRESULT CDialogEx::Default() {
    return CallWindowProcW(m_originalProc, m_hWnd, m_currentMessage, m_currentWParam, m_currentLParam);
}

LANGID CDialogEx::resourceLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);

void CDialogEx::SetResourceLanguage(LANGID language) { resourceLanguage = language; }

std::wstring CDialogEx::LoadResourceString(UINT id) {
    // Strings are kept sixteen to a block, each counted, in the block's language.
    HINSTANCE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(6) /* RT_STRING */, MAKEINTRESOURCEW(id / 16 + 1),
                                  resourceLanguage);
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const auto* entry = loaded != nullptr ? static_cast<const WCHAR*>(LockResource(loaded)) : nullptr;
    if (entry == nullptr) {
        wchar_t text[256] = {};
        const int length = LoadStringW(module, id, text, 256);
        return std::wstring(text, length > 0 ? static_cast<size_t>(length) : 0);
    }
    for (UINT i = 0; i < id % 16; ++i) entry += 1 + *entry;
    return std::wstring(entry + 1, *entry);
}

INT_PTR CDialogEx::DoModal() {
    // The dialog window is taken over as soon as it exists, so that its
    // message map also sees the messages of its creation (WM_CREATE).
    creating = this;
    m_creationHook = SetWindowsHookExW(WH_CBT, CreationHook, nullptr, GetCurrentThreadId());
    if (m_creationHook != nullptr) ++hooksInstalled;
    HINSTANCE module = GetModuleHandleW(nullptr);
    HWND owner = m_parent != nullptr ? m_parent->GetSafeHwnd() : nullptr;
    // The template in the language chosen for the resources, where there is one.
    HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(5) /* RT_DIALOG */, MAKEINTRESOURCEW(m_templateId),
                                  resourceLanguage);
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const auto* dialogTemplate = loaded != nullptr ? static_cast<LPCDLGTEMPLATEW>(LockResource(loaded)) : nullptr;
    const INT_PTR result =
        dialogTemplate != nullptr
            ? DialogBoxIndirectParamW(module, dialogTemplate, owner, DialogProc, reinterpret_cast<LPARAM>(this))
            : DialogBoxParamW(module, MAKEINTRESOURCEW(m_templateId), owner, DialogProc,
                              reinterpret_cast<LPARAM>(this));
    RemoveCreationHook();  // still there when the window could not be made
    creating = nullptr;
    return result;
}

void CDialogEx::RemoveCreationHook() {
    if (m_creationHook == nullptr) return;
    UnhookWindowsHookEx(m_creationHook);
    m_creationHook = nullptr;
    --hooksInstalled;
}

int CDialogEx::CreationHooksInstalled() { return hooksInstalled; }

LRESULT CALLBACK CDialogEx::CreationHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && creating != nullptr) {
        HWND hwnd = reinterpret_cast<HWND>(wParam);
        wchar_t className[16] = {};
        GetClassNameW(hwnd, className, 16);
        if (lstrcmpW(className, L"#32770") == 0) {
            CDialogEx* dialog = creating;
            creating = nullptr;
            dialog->m_hWnd = hwnd;
            SetPropW(hwnd, DIALOG_OBJECT_PROPERTY, dialog);
            dialog->m_originalProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProc)));
            // Its window exists: the hook has done its job.
            dialog->RemoveCreationHook();
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK CDialogEx::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* dialog = static_cast<CDialogEx*>(GetPropW(hwnd, DIALOG_OBJECT_PROPERTY));
    if (dialog == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    const WNDPROC original = dialog->m_originalProc;
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        RemovePropW(hwnd, DIALOG_OBJECT_PROPERTY);
        const LRESULT result = CallWindowProcW(original, hwnd, message, wParam, lParam);
        dialog->m_hWnd = nullptr;
        return result;
    }
    // Save the message being handled so that Default() can pass it on, also
    // when handlers nest (a handler running a modal dialog).
    const UINT savedMessage = dialog->m_currentMessage;
    const WPARAM savedWParam = dialog->m_currentWParam;
    const LPARAM savedLParam = dialog->m_currentLParam;
    dialog->m_currentMessage = message;
    dialog->m_currentWParam = wParam;
    dialog->m_currentLParam = lParam;
    LRESULT result = 0;
    if (!dialog->OnCmdMsg(message, wParam, lParam, result) &&
        !(message == WM_COMMAND && CWinApp::current != nullptr &&
          CWinApp::current->OnCmdMsg(message, wParam, lParam, result)))
        result = CallWindowProcW(original, hwnd, message, wParam, lParam);
    dialog->m_currentMessage = savedMessage;
    dialog->m_currentWParam = savedWParam;
    dialog->m_currentLParam = savedLParam;
    return result;
}

INT_PTR CALLBACK CDialogEx::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return reinterpret_cast<CDialogEx*>(lParam)->OnInitDialog();
    auto* dialog = static_cast<CDialogEx*>(GetPropW(hwnd, DIALOG_OBJECT_PROPERTY));
    if (dialog == nullptr || message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
    // OK and Cancel that no message map took end the dialog.
    if (LOWORD(wParam) == IDOK) {
        dialog->OnOK();
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        dialog->OnCancel();
        return TRUE;
    }
    return FALSE;
}

CWinApp* CWinApp::current = nullptr;

CWinApp::CWinApp(const wchar_t*) { current = this; }

const MsgMap* CWinApp::GetMessageMap() const { return &APP_MAP; }

BOOL CWinApp::InitInstance() {
    // A process that may be restarted says so to the restart manager.
    if ((m_dwRestartManagerSupportFlags & AFX_RESTART_MANAGER_SUPPORT_RESTART) != 0) RegisterApplicationRestart(L"", 0);
    return TRUE;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CWinApp* app = CWinApp::current;
    if (app == nullptr || !app->InitInstance()) return 0;
    // A dialog application ends in InitInstance; a message loop is not needed.
    return 0;
}
