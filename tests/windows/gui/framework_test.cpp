// The dialog framework in-process: a modal dialog opened from another
// dialog's handler is owned by it (which is disabled meanwhile), and every
// dialog's creation hook is gone once its window exists.
#include "app/win32/framework/framework.h"

#include <gtest/gtest.h>

namespace {

constexpr UINT IDD_PROBE = 1;

// Opens `inner` from its own initialisation, then ends; the inner dialog
// ends itself through a posted OK, once its modal loop runs.
class Probe : public CDialogEx {
public:
    explicit Probe(CWnd* owner) : CDialogEx(IDD_PROBE, owner) {}
    void open(Probe* inner) { inner_ = inner; }

    BOOL OnInitDialog() override {
        CDialogEx::OnInitDialog();
        window = m_hWnd;
        owner = GetWindow(m_hWnd, GW_OWNER);
        hooksWhileOpen = CreationHooksInstalled();
        if (inner_ == nullptr) {
            PostMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return TRUE;
        }
        innerResult = inner_->DoModal();
        enabledAfterInner = IsWindowEnabled(m_hWnd) != FALSE;
        hooksAfterInner = CreationHooksInstalled();
        EndDialog(7);
        return TRUE;
    }
    void OnOK() override {
        ownerEnabledWhileOpen = owner != nullptr && IsWindowEnabled(owner) != FALSE;
        CDialogEx::OnOK();
    }

    HWND window = nullptr;
    HWND owner = nullptr;
    int hooksWhileOpen = -1;
    int hooksAfterInner = -1;
    INT_PTR innerResult = -1;
    bool enabledAfterInner = false;
    bool ownerEnabledWhileOpen = true;

private:
    Probe* inner_ = nullptr;
};

TEST(DialogFramework, NestedModalDialogsHaveTheirOwnerAndLeaveNoHook) {
    Probe outer(nullptr);
    Probe inner(&outer);
    outer.open(&inner);
    ASSERT_EQ(outer.DoModal(), 7);
    EXPECT_EQ(outer.innerResult, IDOK);
    ASSERT_NE(outer.window, nullptr);
    EXPECT_EQ(inner.owner, outer.window);
    EXPECT_FALSE(inner.ownerEnabledWhileOpen);
    EXPECT_TRUE(outer.enabledAfterInner);
    EXPECT_EQ(outer.hooksWhileOpen, 0);
    EXPECT_EQ(inner.hooksWhileOpen, 0);
    EXPECT_EQ(outer.hooksAfterInner, 0);
    EXPECT_EQ(CDialogEx::CreationHooksInstalled(), 0);
}

}  // namespace
