#include "app/win32/veltrix_dlg.h"

#include "app/clear_pairing.h"
#include "app/win32/about_dlg.h"
#include "app/win32/dialog_language.h"
#include "app/win32/mark_font.h"
#include "app/win32/res/resource.h"

namespace {

constexpr COLORREF PURE_BLUE = RGB(0, 0, 255);

// The procedure's view onto the dialog's controls.
class DialogView final : public ClearPairingView {
public:
    DialogView(CButton& button, CStatic& result, CStatic& success)
        : button_(button), result_(result), success_(success) {}
    void enableButton(bool enabled) override {
        button_.EnableWindow(enabled);
        // The button had the focus when it was disabled; give it back, so
        // Enter runs the procedure again.
        if (enabled)
            SendMessageW(GetParent(button_.GetSafeHwnd()), WM_NEXTDLGCTL,
                         reinterpret_cast<WPARAM>(button_.GetSafeHwnd()), TRUE);
    }
    void showSuccessMark(bool shown) override { success_.ShowWindow(shown ? SW_SHOW : SW_HIDE); }
    void setSuccessText(const char* utf8) override { success_.SetWindowTextUtf8(dialogText(utf8).c_str()); }
    void setResultText(const char* utf8) override { result_.SetWindowTextUtf8(dialogText(utf8).c_str()); }
    void wait(uint32_t ms) override {
        // Let the texts reach the screen before the thread pauses.
        UpdateWindow(GetParent(result_.GetSafeHwnd()));
        Sleep(ms);
    }

private:
    CButton& button_;
    CStatic& result_;
    CStatic& success_;
};

}  // namespace

const wchar_t* executableBaseName() {
    static wchar_t name[MAX_PATH] = {};
    if (name[0] == L'\0') {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        const wchar_t* base = path;
        for (const wchar_t* p = path; *p != L'\0'; ++p)
            if (*p == L'\\' || *p == L'/') base = p + 1;
        lstrcpynW(name, base, MAX_PATH);
        wchar_t* dot = nullptr;
        for (wchar_t* p = name; *p != L'\0'; ++p)
            if (*p == L'.') dot = p;
        if (dot != nullptr) *dot = L'\0';
    }
    return name;
}

const MsgMapEntry CVeltrixDlg::entries[] = {
    {WM_SYSCOMMAND, 0, 0, msgHandler<&CVeltrixDlg::OnSysCommand>()},
    {WM_PAINT, 0, 0, msgHandler<&CVeltrixDlg::OnPaint>()},
    {WM_QUERYDRAGICON, 0, 0, msgHandler<&CVeltrixDlg::OnQueryDragIcon>()},
    {WM_COMMAND, BN_CLICKED, IDOK, msgHandler<&CVeltrixDlg::OnClearPairing>()},
    {WM_CREATE, 0, 0, msgHandler<&CVeltrixDlg::OnCreate>()},
    {WM_DESTROY, 0, 0, msgHandler<&CVeltrixDlg::OnDestroy>()},
    {WM_CTLCOLORMSGBOX, 0, 0, msgHandler<&CVeltrixDlg::OnCtlColor>()},
    {WM_CTLCOLOREDIT, 0, 0, msgHandler<&CVeltrixDlg::OnCtlColor>()},
    {WM_CTLCOLORLISTBOX, 0, 0, msgHandler<&CVeltrixDlg::OnCtlColor>()},
    {WM_CTLCOLORBTN, 0, 0, msgHandler<&CVeltrixDlg::OnCtlColor>()},
    {WM_CTLCOLORDLG, 0, 0, msgHandler<&CVeltrixDlg::OnCtlColor>()},
    {WM_CTLCOLORSCROLLBAR, 0, 0, msgHandler<&CVeltrixDlg::OnCtlColor>()},
    {WM_CTLCOLORSTATIC, 0, 0, msgHandler<&CVeltrixDlg::OnCtlColor>()},
    {0, 0, 0, nullptr},
};

CVeltrixDlg::CVeltrixDlg(CWnd* parent)
    : CDialogEx(IDD_VELTRIX_DIALOG, parent),
      m_hIcon(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME))),
      m_hDev(0) {}

const MsgMap* CVeltrixDlg::GetMessageMap() const {
    static const MsgMap map = {CDialogEx::GetMessageMap(), entries};
    return &map;
}

void CVeltrixDlg::DoDataExchange(CDataExchange* dx) {
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_RESULT, m_stcResult);
    DDX_Control(dx, IDC_SUCCESS, m_stcSuccess);
    DDX_Control(dx, IDOK, m_btnClear);
}

BOOL CVeltrixDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    if (HMENU systemMenu = GetSystemMenu(m_hWnd, FALSE)) {
        const std::wstring about = LoadResourceString(IDS_ABOUTBOX);
        if (!about.empty()) {
            AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(systemMenu, MF_STRING, IDM_ABOUTBOX, about.c_str());
        }
    }
    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    m_font.CreatePointFont(markPointTenths(), MARK_FACE);
    // Some static controls draw with their own font after asking for the
    // colours (Wine's does); giving the mark the font too makes it large there.
    m_stcSuccess.SetFont(m_font.m_hObject);
    return TRUE;
}

int CVeltrixDlg::markPointTenths() {
    if (dialogInChinese()) return SYSTEM_MARK_TENTHS;
    return fittingMarkTenths(m_stcSuccess.GetSafeHwnd(), WideText(dialogText(SUCCESS_MARK_TEXT).c_str()).c_str());
}

void CVeltrixDlg::OnSysCommand(UINT id, LPARAM lParam) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.DoModal();
    } else {
        CDialogEx::OnSysCommand(id, lParam);
    }
}

void CVeltrixDlg::OnPaint() {
    if (!IsIconic()) {
        CDialogEx::OnPaint();
        return;
    }
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(m_hWnd, &client);
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    DrawIcon(dc, x, y, m_hIcon);
    EndPaint(m_hWnd, &paint);
}

HCURSOR CVeltrixDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CVeltrixDlg::OnClearPairing() {
    DialogView view(m_btnClear, m_stcResult, m_stcSuccess);
    runClearPairing(view, m_hDev);
}

int CVeltrixDlg::OnCreate(LPCREATESTRUCT create) {
    if (CDialogEx::OnCreate(create) == -1) return -1;
    // A second instance finds this window by the property.
    SetPropW(m_hWnd, executableBaseName(), reinterpret_cast<HANDLE>(1));
    return 0;
}

void CVeltrixDlg::OnDestroy() {
    CDialogEx::OnDestroy();
    RemovePropW(m_hWnd, executableBaseName());
}

HBRUSH CVeltrixDlg::OnCtlColor(HDC dc, HWND control, UINT kind) {
    HBRUSH brush = CDialogEx::OnCtlColor(dc, control, kind);
    if (kind == CTLCOLOR_STATIC && ::GetDlgCtrlID(control) == IDC_SUCCESS) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, PURE_BLUE);
        SelectObject(dc, m_font.m_hObject);
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    return brush;
}
