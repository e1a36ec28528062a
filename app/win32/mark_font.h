// The success mark's size: the system's mark is two characters at 50 points;
// a longer mark (the English one) takes the largest size at which it fits
// its control.
#pragma once

#include <windows.h>

constexpr int SYSTEM_MARK_TENTHS = 500;  // tenths of a point
constexpr const wchar_t* MARK_FACE = L"Arial";

// The largest size, from SYSTEM_MARK_TENTHS down in steps of 2 points, at
// which `text` in MARK_FACE fits the client area of `control`.
int fittingMarkTenths(HWND control, const wchar_t* text);
