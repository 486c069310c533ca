// Loads the probe module whose templates the framework tests use, and runs
// one of its dialogs with the user's actions taken from a script.
#pragma once

#include <afxwin.h>
#include <mfc_script.h>
#include <win32_host.h>

#include <gtest/gtest.h>

#include <string>

class ProbeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = LoadLibraryW(win32::windows_path(MFC_TEST_MODULE).c_str());
        ASSERT_NE(module, nullptr);
        state = {nullptr, module, module, L"Probe"};
        mfc::clear_dialog_states();
        win32::clear_message_boxes();
    }
    void TearDown() override
    {
        mfc::clear_script();
        FreeLibrary(module);
    }
    // The dialog recorded last; a failure and an empty one when none was.
    static mfc::DialogState last_dialog()
    {
        const auto states = mfc::dialog_states();
        if (states.empty()) {
            ADD_FAILURE() << "no dialog recorded";
            return mfc::DialogState{};
        }
        return states.back();
    }
    INT_PTR run(CDialog& dialog, const std::string& script)
    {
        std::string error;
        EXPECT_TRUE(mfc::load_script(script, error)) << error;
        AFX_MANAGE_STATE(&state);
        return dialog.DoModal();
    }

    HMODULE module = nullptr;
    AFX_MODULE_STATE state{};
};
