/*
 * Binds the About box to its dialog template and links its message map, which adds no handlers, to
 * CDialogEx's.
 */
#include "app/win32/about_dlg.h"

#include "app/win32/res/resource.h"

namespace {
const MsgMapEntry ABOUT_ENTRIES[] = {{0, 0, 0, nullptr}};
}

CAboutDlg::CAboutDlg(CWnd* owner) : CDialogEx(IDD_ABOUTBOX, owner) {}

const MsgMap* CAboutDlg::GetMessageMap() const {
    static const MsgMap map = {CDialogEx::GetMessageMap(), ABOUT_ENTRIES};
    return &map;
}

void CAboutDlg::DoDataExchange(CDataExchange* dx) { CDialogEx::DoDataExchange(dx); }
