// The user and computer names: from USERNAME and COMPUTERNAME, their sizes
// on success and on a buffer that is too small.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwctype>
#include <string>

namespace {

class Identity : public ::testing::Test {
protected:
    void TearDown() override
    {
        unsetenv("USERNAME");
        unsetenv("COMPUTERNAME");
    }
};

TEST_F(Identity, UserNameCountsItsTerminator)
{
    setenv("USERNAME", "J\xc3\xb6rg", 1);
    wchar_t name[8];
    DWORD size = 8;
    ASSERT_TRUE(GetUserNameW(name, &size));
    EXPECT_EQ(std::wstring(name), L"J\u00f6rg");
    EXPECT_EQ(size, 5u);
    // Exactly the room of the name and its terminator is enough.
    size = 5;
    EXPECT_TRUE(GetUserNameW(name, &size));
    size = 4;
    EXPECT_FALSE(GetUserNameW(name, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 5u);
}

TEST_F(Identity, ComputerNameCountsOnlyItsCharacters)
{
    setenv("COMPUTERNAME", "DRAFT-01", 1);
    wchar_t name[16];
    DWORD size = 16;
    ASSERT_TRUE(GetComputerNameW(name, &size));
    EXPECT_EQ(std::wstring(name), L"DRAFT-01");
    EXPECT_EQ(size, 8u);
    size = 8;
    EXPECT_FALSE(GetComputerNameW(name, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(size, 9u);
}

TEST_F(Identity, WithoutTheVariablesTheSystemAnswers)
{
    unsetenv("USERNAME");
    unsetenv("COMPUTERNAME");
    wchar_t name[256];
    DWORD size = 256;
    EXPECT_TRUE(GetUserNameW(name, &size));
    EXPECT_GT(size, 1u);
    size = 256;
    ASSERT_TRUE(GetComputerNameW(name, &size));
    for (DWORD i = 0; i < size; ++i)
        EXPECT_FALSE(std::iswlower(static_cast<wint_t>(name[i]))) << i;
}

}  // namespace
