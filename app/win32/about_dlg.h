// The About box, opened from the main dialog's system menu.
#pragma once

#include "app/win32/framework/framework.h"

class CAboutDlg : public CDialogEx {
public:
    CAboutDlg();
    ~CAboutDlg() override = default;
    const MsgMap* GetMessageMap() const override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};
