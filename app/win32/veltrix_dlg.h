// The main dialog: one button that runs the clear-pairing procedure, the
// result line and the blue success mark; the About item in its system menu.
#pragma once

#include <cstdint>

#include "app/win32/framework/framework.h"

class CVeltrixDlg : public CDialogEx {
public:
    explicit CVeltrixDlg(CWnd* parent = nullptr);
    ~CVeltrixDlg() override = default;
    const MsgMap* GetMessageMap() const override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnClearPairing();
    int OnCreate(LPCREATESTRUCT create);
    void OnDestroy();
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind);

    HICON m_hIcon;
    uint32_t m_hDev;
    CFont m_font;
    CStatic m_stcResult;
    CStatic m_stcSuccess;
    CButton m_btnClear;

private:
    // The success mark's size in tenths of a point, for the dialog's language.
    int markPointTenths();

    static const MsgMapEntry entries[];
};

// The running executable's file name without directory and extension; it
// names the single-instance semaphore and the window property.
const wchar_t* executableBaseName();
