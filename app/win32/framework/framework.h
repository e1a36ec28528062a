// The least of a dialog-application framework that Veltrix needs, on the
// plain Win32 API: an application object constructed before start-up, modal
// dialogs from templates with data exchange binding controls, and message
// maps that route messages and button clicks to handlers. Window texts go
// through the wide-character API, so they read correctly on any code page.
#pragma once

#include <windows.h>

#include <string>

class CCmdTarget;

// Calls one handler with the message's arguments unpacked for its signature.
using MsgHandlerFn = LRESULT (*)(CCmdTarget* target, UINT message, WPARAM wParam, LPARAM lParam);

struct MsgMapEntry {
    UINT message;  // 0 ends the map
    UINT code;     // WM_COMMAND: the notification code
    UINT id;       // WM_COMMAND: the control identifier
    MsgHandlerFn handler;
};

struct MsgMap {
    const MsgMap* base;
    const MsgMapEntry* entries;
};

// One adapter per handler signature the maps use.
template <auto F>
struct MsgThunk;
template <class T, void (T::*F)()>
struct MsgThunk<F> {
    static LRESULT call(CCmdTarget* t, UINT, WPARAM, LPARAM) {
        (static_cast<T*>(t)->*F)();
        return 0;
    }
};
template <class T, void (T::*F)(UINT, LPARAM)>
struct MsgThunk<F> {
    static LRESULT call(CCmdTarget* t, UINT, WPARAM wParam, LPARAM lParam) {
        (static_cast<T*>(t)->*F)(static_cast<UINT>(wParam), lParam);
        return 0;
    }
};
template <class T, HICON (T::*F)()>
struct MsgThunk<F> {
    static LRESULT call(CCmdTarget* t, UINT, WPARAM, LPARAM) {
        return reinterpret_cast<LRESULT>((static_cast<T*>(t)->*F)());
    }
};
template <class T, int (T::*F)(LPCREATESTRUCT)>
struct MsgThunk<F> {
    static LRESULT call(CCmdTarget* t, UINT, WPARAM, LPARAM lParam) {
        return (static_cast<T*>(t)->*F)(reinterpret_cast<LPCREATESTRUCT>(lParam));
    }
};
// WM_CTLCOLOR*: device context, control, and the kind (CTLCOLOR_STATIC, ...).
template <class T, HBRUSH (T::*F)(HDC, HWND, UINT)>
struct MsgThunk<F> {
    static LRESULT call(CCmdTarget* t, UINT message, WPARAM wParam, LPARAM lParam) {
        return reinterpret_cast<LRESULT>((static_cast<T*>(t)->*F)(
            reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), message - WM_CTLCOLORMSGBOX));
    }
};

template <auto F>
constexpr MsgHandlerFn msgHandler() {
    return &MsgThunk<F>::call;
}

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    virtual const MsgMap* GetMessageMap() const;
    // Finds the handler for a message and calls it; false when none is mapped.
    bool OnCmdMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
};

// UTF-8 text of our sources as the wide text windows show.
class WideText {
public:
    explicit WideText(const char* utf8);
    const wchar_t* c_str() const { return text_; }

private:
    wchar_t text_[512];
};

class CWnd : public CCmdTarget {
public:
    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    void SetWindowTextUtf8(const char* utf8) { SetWindowTextW(m_hWnd, WideText(utf8).c_str()); }
    void EnableWindow(bool enable) { ::EnableWindow(m_hWnd, enable ? TRUE : FALSE); }
    void ShowWindow(int show) { ::ShowWindow(m_hWnd, show); }
    bool IsIconic() const { return ::IsIconic(m_hWnd) != FALSE; }
    void SetFont(HFONT font) { SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE); }
};

class CStatic : public CWnd {};
class CButton : public CWnd {};

class CFont {
public:
    ~CFont();
    // A font of `tenths` tenths of a point, the height converted with the
    // screen's vertical resolution.
    BOOL CreatePointFont(int tenths, const wchar_t* face);
    HFONT m_hObject = nullptr;
};

class CDialogEx;
class CDataExchange {
public:
    explicit CDataExchange(CDialogEx* dialog) : m_pDlgWnd(dialog) {}
    CDialogEx* m_pDlgWnd;
};
// Binds a control object to the dialog's control with that identifier.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class CDialogEx : public CWnd {
public:
    explicit CDialogEx(UINT templateId, CWnd* parent = nullptr) : m_templateId(templateId), m_parent(parent) {}
    INT_PTR DoModal();
    // The language whose dialog templates and strings are taken where the
    // program has them in several (LANG_NEUTRAL, the default: as Windows picks).
    static void SetResourceLanguage(LANGID language);
    // A string of the string table in that language.
    static std::wstring LoadResourceString(UINT id);
    void EndDialog(INT_PTR result) { ::EndDialog(m_hWnd, result); }

    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange*) {}
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    const MsgMap* GetMessageMap() const override;
    // Creation hooks installed and not yet removed, in this thread (each
    // DoModal installs one until its dialog window exists).
    static int CreationHooksInstalled();

protected:
    // The window's own handling of the message being dispatched.
    LRESULT Default();
    int OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
    void OnDestroy() { Default(); }
    void OnSysCommand(UINT, LPARAM) { Default(); }
    void OnPaint() { Default(); }
    HBRUSH OnCtlColor(HDC, HWND, UINT) { return reinterpret_cast<HBRUSH>(Default()); }

private:
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK CreationHook(int, WPARAM, LPARAM);
    void RemoveCreationHook();

    static LANGID resourceLanguage;
    UINT m_templateId;
    HHOOK m_creationHook = nullptr;
    CWnd* m_parent;
    WNDPROC m_originalProc = nullptr;
    UINT m_currentMessage = 0;
    WPARAM m_currentWParam = 0;
    LPARAM m_currentLParam = 0;
};

// Restart-manager support flag: the application may be restarted.
constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_RESTART = 0x01;
constexpr UINT ID_HELP = 0xE146;

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const wchar_t* appName = nullptr);
    virtual BOOL InitInstance();
    const MsgMap* GetMessageMap() const override;
    // The registry key under which profile values would live; nothing is
    // read or written there.
    void SetRegistryKey(const wchar_t* key) { m_registryKey = key; }
    void OnHelp() {}

    CWnd* m_pMainWnd = nullptr;
    DWORD m_dwRestartManagerSupportFlags = 0;
    const wchar_t* m_registryKey = nullptr;
    static CWinApp* current;
};
