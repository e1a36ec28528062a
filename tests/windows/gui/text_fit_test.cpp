// The dialog's texts fit their controls in each of its languages: the dialog
// templates of Veltrix.exe (VELTRIX_EXE), made into hidden dialogs here, each
// control's text (and every outcome the result line can show, and the
// success mark at the size the dialog gives it) measured in the control's own
// font, wrapped where the control wraps. Needs a display.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/clear_pairing.h"
#include "app/english_texts.h"
#include "app/win32/framework/framework.h"
#include "app/win32/mark_font.h"
#include "app/win32/res/resource.h"

namespace {

constexpr ClearOutcome ALL_OUTCOMES[] = {ClearOutcome::NotFound,    ClearOutcome::InfoFailed,
                                         ClearOutcome::NotReceiver, ClearOutcome::MouseStillOn,
                                         ClearOutcome::ClearFailed, ClearOutcome::Cleared};

struct Language {
    const char* name;
    LANGID id;
    bool chinese;
};
constexpr Language LANGUAGES[] = {{"Chinese", MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), true},
                                  {"English", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), false}};

HMODULE program() {
    static HMODULE module = [] {
        const char* path = std::getenv("VELTRIX_EXE");
        return LoadLibraryExA(path != nullptr ? path : "Veltrix.exe", nullptr,
                              LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }();
    return module;
}

INT_PTR CALLBACK quietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The dialog of template `id` in `language`, hidden; null when there is none.
HWND makeDialog(UINT id, LANGID language) {
    HRSRC found = FindResourceExW(program(), MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(id), language);
    if (found == nullptr) return nullptr;
    const auto* dialogTemplate = static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(program(), found)));
    HWND dialog = CreateDialogIndirectParamW(program(), dialogTemplate, nullptr, quietDialog, 0);
    if (dialog != nullptr) ShowWindow(dialog, SW_HIDE);
    return dialog;
}

std::wstring wide(const std::string& utf8) { return WideText(utf8.c_str()).c_str(); }

// Why `text` does not fit `control` in `font` (the control's own when null); "" when it fits.
std::string overflow(HWND control, const std::wstring& text, HFONT font = nullptr) {
    wchar_t className[16] = {};
    GetClassNameW(control, className, 16);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    const bool button = lstrcmpiW(className, L"Button") == 0;
    const bool wraps = button ? (style & BS_MULTILINE) != 0 : (style & SS_TYPEMASK) <= SS_RIGHT;
    RECT box{};
    GetClientRect(control, &box);
    // A push button's frame takes its edges.
    if (button) InflateRect(&box, -2 * GetSystemMetrics(SM_CXEDGE), -2 * GetSystemMetrics(SM_CYEDGE));
    HDC dc = GetDC(control);
    const HGDIOBJ before =
        SelectObject(dc, font != nullptr ? font : reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT need{0, 0, box.right - box.left, 0};
    DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, before);
    ReleaseDC(control, dc);
    if (need.right - need.left <= box.right - box.left && need.bottom - need.top <= box.bottom - box.top) return "";
    return std::to_string(need.right - need.left) + "x" + std::to_string(need.bottom - need.top) + " in " +
           std::to_string(box.right - box.left) + "x" + std::to_string(box.bottom - box.top);
}

std::wstring textOf(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

BOOL CALLBACK collect(HWND child, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

TEST(DialogTexts, FitTheirControlsInEachLanguage) {
    ASSERT_NE(program(), nullptr) << "Veltrix.exe not loaded";
    for (const Language& language : LANGUAGES) {
        SCOPED_TRACE(language.name);
        for (UINT id : {IDD_VELTRIX_DIALOG, IDD_ABOUTBOX}) {
            HWND dialog = makeDialog(id, language.id);
            ASSERT_NE(dialog, nullptr) << "no dialog " << id;
            std::vector<HWND> children;
            EnumChildWindows(dialog, collect, reinterpret_cast<LPARAM>(&children));
            for (HWND child : children) {
                const std::wstring text = textOf(child);
                if (!text.empty()) {
                    EXPECT_EQ(overflow(child, text), "") << "control " << GetDlgCtrlID(child);
                }
            }
            if (id == IDD_VELTRIX_DIALOG) {
                for (ClearOutcome outcome : ALL_OUTCOMES) {
                    const std::wstring line = wide(language.chinese ? outcomeText(outcome)
                                                                   : sentenceCase(englishOutcomeText(outcome)));
                    EXPECT_EQ(overflow(GetDlgItem(dialog, IDC_RESULT), line), "") << outcomeText(outcome);
                }
                HWND mark = GetDlgItem(dialog, IDC_SUCCESS);
                const std::wstring markText = wide(language.chinese ? SUCCESS_MARK_TEXT
                                                                    : sentenceCase(SUCCESS_MARK_ENGLISH));
                const int tenths = language.chinese ? SYSTEM_MARK_TENTHS : fittingMarkTenths(mark, markText.c_str());
                // Still a large mark, not the dialog's text size.
                EXPECT_GE(tenths, 240);
                CFont font;
                font.CreatePointFont(tenths, MARK_FACE);
                EXPECT_EQ(overflow(mark, markText, static_cast<HFONT>(font.m_hObject)), "") << tenths << " tenths";
            }
            DestroyWindow(dialog);
        }
    }
}

}  // namespace
