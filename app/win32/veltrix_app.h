// The application object: the single-instance rule, then the main dialog.
#pragma once

#include "app/win32/framework/framework.h"

class CVeltrixApp : public CWinApp {
public:
    CVeltrixApp();
    ~CVeltrixApp() override = default;
    const MsgMap* GetMessageMap() const override;
    BOOL InitInstance() override;
};

extern CVeltrixApp theApp;
