// Message boxes (recorded and answered from a script), the Windows version
// reported, and the per-thread last error.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "win32_host.h"

namespace {

// Boxes are recorded globally, so the list is emptied before and after each test. Echo is switched
// off afterwards so it does not carry into later tests.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { win32::clear_message_boxes(); }
    void TearDown() override
    {
        win32::clear_message_boxes();
        win32::set_message_box_echo(false);
    }
};

TEST_F(MessageBoxTest, RecordsEachBoxAndAnswersByDefault)
{
    // With no scripted answer, each box gets its first button: IDOK for OK and OK/Cancel, IDYES
    // for Yes/No.
    EXPECT_EQ(MessageBoxW(nullptr, L"Out of paper", L"VELKO", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, L"Continue?", L"VELKO", MB_YESNO | MB_ICONWARNING), IDYES);
    EXPECT_EQ(MessageBoxW(nullptr, L"Cancel?", nullptr, MB_OKCANCEL), IDOK);
    const std::vector<win32::MessageBoxRecord> boxes = win32::message_boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, L"Out of paper");
    EXPECT_EQ(boxes[0].caption, L"VELKO");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(boxes[1].type, MB_YESNO | MB_ICONWARNING);
    EXPECT_EQ(boxes[2].caption, L"Error");  // Windows' caption for a box without one
    win32::clear_message_boxes();
    EXPECT_TRUE(win32::message_boxes().empty());
}

TEST_F(MessageBoxTest, ScriptedAnswersComeInOrderThenDefaultsResume)
{
    // Scripted answers are used first in, first out, one per box. The third box, with the queue
    // empty, falls back to the default.
    win32::push_message_box_answer(IDNO);
    win32::push_message_box_answer(IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, L"a", L"c", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, L"b", L"c", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, L"c", L"c", MB_YESNO), IDYES);
}

TEST_F(MessageBoxTest, EchoPrintsCaptionAndText)
{
    win32::set_message_box_echo(true);
    ::testing::internal::CaptureStderr();
    MessageBoxW(nullptr, L"Caf\u00e9 closed", L"Notice", MB_OK | MB_ICONINFORMATION);
    // The echo writes the caption, a colon and the text, with the wide text turned into UTF-8, so
    // the accented e arrives as two bytes.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Notice: Caf\xc3\xa9 closed\n");
}

TEST(Version, ReportsWindows8)
{
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 6u);
    EXPECT_EQ(info.dwMinorVersion, 2u);
    EXPECT_EQ(info.dwBuildNumber, 9200u);
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(info.szCSDVersion[0], L'\0');

    OSVERSIONINFOW wrong{};
    // The size field must equal the structure's size. One byte short makes the call fail and leave
    // the fields untouched, as dwMajorVersion staying 0 shows.
    wrong.dwOSVersionInfoSize = sizeof wrong - 1;
    EXPECT_FALSE(GetVersionExW(&wrong));
    EXPECT_EQ(wrong.dwMajorVersion, 0u);
}

TEST(LastError, BelongsToEachThread)
{
    SetLastError(ERROR_MOD_NOT_FOUND);
    // Starts at 1, so reading ERROR_SUCCESS proves the new thread began with its own fresh value
    // rather than the main thread's.
    DWORD seen_by_thread = 1;
    std::thread other([&seen_by_thread] {
        seen_by_thread = GetLastError();
        SetLastError(ERROR_INVALID_DATA);
    });
    other.join();
    EXPECT_EQ(seen_by_thread, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

}  // namespace
