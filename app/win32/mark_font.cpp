#include "app/win32/mark_font.h"

#include "app/win32/framework/framework.h"

int fittingMarkTenths(HWND control, const wchar_t* text) {
    constexpr int SMALLEST_TENTHS = 100;
    RECT box{};
    GetClientRect(control, &box);
    HDC dc = GetDC(control);
    int tenths = SYSTEM_MARK_TENTHS;
    for (; tenths > SMALLEST_TENTHS; tenths -= 20) {
        CFont font;
        font.CreatePointFont(tenths, MARK_FACE);
        const HGDIOBJ before = SelectObject(dc, font.m_hObject);
        SIZE size{};
        GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
        SelectObject(dc, before);
        if (size.cx <= box.right && size.cy <= box.bottom) break;
    }
    ReleaseDC(control, dc);
    return tenths;
}
