// The About box, opened from the main dialog's system menu.
#pragma once

#include "app/win32/framework/framework.h"

class CAboutDlg : public CDialogEx {
public:
    // Modal over `owner`, which is disabled while the box is open.
    explicit CAboutDlg(CWnd* owner);
    ~CAboutDlg() override = default;
    const MsgMap* GetMessageMap() const override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};
