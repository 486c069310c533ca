// Headless windows: a dialog from a module's template calls its procedure
// with the initial message, progress bars keep range, step and position,
// and the model and its observer see every change.
#include "support.h"

#include <win32_windows.h>
#include <windows.h>

#include <gtest/gtest.h>

namespace {

// Windows live in a global model, so it is cleared around each test. The observer is dropped first
// because lambdas such as the one in ProgressBarSteps capture locals that are gone by teardown.
class Windows : public ::testing::Test {
protected:
    void SetUp() override { win32::clear_windows(); }
    void TearDown() override
    {
        win32::set_window_observer(nullptr);
        win32::clear_windows();
        if (module)
            FreeLibrary(module);
    }
    HMODULE module = nullptr;
};

// These are globals because a dialog procedure is a plain function pointer and cannot capture test
// state.
HWND g_init_window = nullptr;
intptr_t g_init_param = 0;

intptr_t record_init(HWND window, UINT message, uintptr_t, intptr_t lparam)
{
    if (message == WM_INITDIALOG) {
        g_init_window = window;
        g_init_param = lparam;
    }
    return TRUE;
}

TEST_F(Windows, DialogComesFromTheTemplate)
{
    module = LoadLibraryW(win32_test::module_path("counter.dll").c_str());
    ASSERT_NE(module, nullptr);
    // The globals are checked right after this call, so WM_INITDIALOG carrying lparam 42 must be
    // sent before CreateDialogParamW returns.
    HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(101), GetActiveWindow(), record_init, 42);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(g_init_window, dialog);
    EXPECT_EQ(g_init_param, 42);
    EXPECT_TRUE(SetDlgItemTextW(dialog, 1, L"Close"));
    // The template has no item 7, so setting its text fails.
    EXPECT_FALSE(SetDlgItemTextW(dialog, 7, L"none"));
    EXPECT_TRUE(SetWindowTextW(dialog, L"Status"));
    const auto all = win32::windows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].template_id, 101u);
    EXPECT_EQ(all[0].caption, L"Status");
    EXPECT_EQ(all[0].item_texts.at(1), L"Close");
    EXPECT_EQ(all[0].width, 200);
    EXPECT_EQ(CreateDialogParamW(module, MAKEINTRESOURCEW(999), nullptr, record_init, 0), nullptr);
}

TEST_F(Windows, ProgressBarSteps)
{
    HWND bar = CreateWindowExW(0, L"msctls_progress32", nullptr, WS_CHILD | WS_VISIBLE, 15, 25, 300, 20, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    int changes = 0;
    win32::set_window_observer([&](const win32::WindowState&) { ++changes; });
    SendMessageW(bar, PBM_SETRANGE32, 0, 3);
    // PBM_SETSTEP returns the previous step, 10 here, and sets the step to 1 within the range 0 to
    // 3.
    EXPECT_EQ(SendMessageW(bar, PBM_SETSTEP, 1, 0), 10);
    for (int i = 0; i < 3; ++i)
        SendMessageW(bar, PBM_STEPIT, 0, 0);
    EXPECT_EQ(win32::windows()[0].position, 3);
    // Past its end the bar starts again.
    EXPECT_EQ(SendMessageW(bar, PBM_STEPIT, 0, 0), 3);
    EXPECT_EQ(win32::windows()[0].position, 1);
    // Returns the old position 1. The value 9 is past the end, so it is held at the maximum of 3.
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 9, 0), 1);
    EXPECT_EQ(win32::windows()[0].position, 3);
    // Seven notifications, one each: range, step, three steps, the wrapping step and the set
    // position.
    EXPECT_EQ(changes, 7);
}

TEST_F(Windows, DestroyingAWindowDestroysItsBars)
{
    HWND parent = CreateWindowExW(0, L"static", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND bar =
        CreateWindowExW(0, L"msctls_progress32", nullptr, WS_CHILD, 0, 0, 1, 1, parent, nullptr, nullptr, nullptr);
    EXPECT_TRUE(DestroyWindow(parent));
    // The bar went with its parent, so destroying it again fails and stepping it returns 0. Both
    // windows stay in the model, marked destroyed.
    EXPECT_FALSE(DestroyWindow(bar));
    for (const auto& w : win32::windows())
        EXPECT_TRUE(w.destroyed);
    EXPECT_EQ(SendMessageW(bar, PBM_STEPIT, 0, 0), 0);
}

}  // namespace
