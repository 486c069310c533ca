// The spooler over a printer list file: enumeration at level 2, opening by
// name and the driver's files.
#include <gtest/gtest.h>
#include <win32_host.h>
#include <winspool.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support.h"

namespace {

using win32_test::ScratchFolder;

// The list has three sections, but only the two with a Driver line are expected to enumerate, in
// file order. The middle one has just a Port, which shows that a section without a driver is no
// printer.
const char kList[] =
    "; two printers of one driver, and a section that is no printer\n"
    "[Plotter A]\n"
    "Port=LPT1:,IP_10.0.0.1\n"
    "Driver=VELKO RZ61M28K\n"
    "DriverPath=C:\\drv\\VKRZ61.DLL\n"
    "DataFile=C:\\drv\\VKRZ61.INI\n"
    "[Not a printer]\n"
    "Port=LPT2:\n"
    "[Plotter B]\n"
    "Port=IP_10.0.0.2\n"
    "Driver=Other Driver\n";

void write_list(const std::string& path, const std::string& text)
{
    win32_test::write_bytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

class SpoolerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment variable is saved because one test changes it. TearDown then restores
        // it, or unsets it if it was absent, so later tests see the environment they started with.
        if (const char* list = std::getenv("VELKO_PRINTER_LIST"))
            saved_list_ = list;
        write_list(folder_.file("printers.ini"), kList);
        // Each test starts from the list above. Setting an empty path in TearDown lets the spooler
        // read the environment again, which the environment test relies on.
        win32::set_printer_list(folder_.file("printers.ini"));
    }
    void TearDown() override
    {
        win32::set_printer_list("");
        if (saved_list_)
            setenv("VELKO_PRINTER_LIST", saved_list_->c_str(), 1);
        else
            unsetenv("VELKO_PRINTER_LIST");
    }

    // Makes the usual two calls. A sizing call with no buffer must fail with
    // ERROR_INSUFFICIENT_BUFFER and report the bytes needed. A call with exactly that many bytes
    // must then succeed, and it fills count.
    std::vector<BYTE> enumerate(DWORD& count)
    {
        DWORD needed = 0;
        EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        std::vector<BYTE> buffer(needed);
        EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count));
        return buffer;
    }

    ScratchFolder folder_;
    std::optional<std::string> saved_list_;
};

TEST_F(SpoolerTest, EnumeratesLocalPrintersInListOrder)
{
    DWORD count = 0;
    std::vector<BYTE> buffer = enumerate(count);
    ASSERT_EQ(count, 2u);
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    EXPECT_EQ(std::wstring(info[0].pPrinterName), L"Plotter A");
    EXPECT_EQ(std::wstring(info[0].pPortName), L"LPT1:,IP_10.0.0.1");
    EXPECT_EQ(std::wstring(info[0].pDriverName), L"VELKO RZ61M28K");
    EXPECT_EQ(info[0].Attributes, PRINTER_ATTRIBUTE_LOCAL);
    // A local printer reports no server name at all, not an empty one.
    EXPECT_EQ(info[0].pServerName, nullptr);
    EXPECT_EQ(std::wstring(info[1].pPrinterName), L"Plotter B");
    // Every text lies inside the caller's buffer.
    for (DWORD i = 0; i < count; ++i)
        for (const wchar_t* text : {info[i].pPrinterName, info[i].pPortName, info[i].pDriverName}) {
            const auto* at = reinterpret_cast<const BYTE*>(text);
            // The strings come after the two fixed-size records at the buffer's start, so each
            // pointer must lie past them and before the buffer's end.
            EXPECT_GE(at, buffer.data() + 2 * sizeof(PRINTER_INFO_2W));
            EXPECT_LT(at, buffer.data() + buffer.size());
        }
}

TEST_F(SpoolerTest, RefusesOtherLevelsAndShortBuffers)
{
    DWORD needed = 0, count = 0;
    // Level 1 is refused even on a sizing call, before any buffer is looked at.
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
    // A buffer one byte short of the reported size must still fail, and count must stay at zero.
    std::vector<BYTE> buffer(needed - 1);
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed - 1, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(count, 0u);
}

TEST_F(SpoolerTest, ListComesFromTheEnvironmentUntilOneIsSet)
{
    // With neither a set list nor the variable there is no list at all. That enumerates as a
    // success with zero printers, not as an error.
    win32::set_printer_list("");
    DWORD needed = 0, count = 0;
    unsetenv("VELKO_PRINTER_LIST");
    EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
    EXPECT_EQ(count, 0u);
    write_list(folder_.file("other.ini"), "[Only]\nDriver=D\n");
    // Once VELKO_PRINTER_LIST names a file, the next enumeration reads it, giving the single
    // section Only.
    setenv("VELKO_PRINTER_LIST", folder_.file("other.ini").c_str(), 1);
    std::vector<BYTE> buffer = enumerate(count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::wstring(reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data())->pPrinterName), L"Only");
}

TEST_F(SpoolerTest, OpensByNameWithoutRegardToCaseAndReadsTheDriverFiles)
{
    HANDLE printer = nullptr;
    // The section is named Plotter A, so opening with lower case succeeds only if names are
    // compared without regard to case.
    std::wstring name = L"plotter a";
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed));
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
    // Fields the list does not give come back fixed: version 3, the Windows NT x86 environment,
    // and an empty string for the config file.
    EXPECT_EQ(info->cVersion, 3u);
    EXPECT_EQ(std::wstring(info->pName), L"VELKO RZ61M28K");
    EXPECT_EQ(std::wstring(info->pEnvironment), L"Windows NT x86");
    EXPECT_EQ(std::wstring(info->pDriverPath), L"C:\\drv\\VKRZ61.DLL");
    EXPECT_EQ(std::wstring(info->pDataFile), L"C:\\drv\\VKRZ61.INI");
    EXPECT_EQ(std::wstring(info->pConfigFile), L"");
    std::wstring x64 = L"Windows x64";
    // Another environment is refused with ERROR_INVALID_ENVIRONMENT, even though the buffer is
    // large enough.
    EXPECT_FALSE(GetPrinterDriverW(printer, x64.data(), 2, buffer.data(), needed, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ENVIRONMENT));
    EXPECT_TRUE(ClosePrinter(printer));
    // A handle closes once. A second close is refused as an invalid handle.
    EXPECT_FALSE(ClosePrinter(printer));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(SpoolerTest, ListThatIsAFolderHasNoPrinters)
{
    win32::set_printer_list(folder_.path());
    // needed and count start at 1 so the checks below prove that both are reset to zero.
    DWORD needed = 1, count = 1;
    EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(count, 0u);
}

TEST_F(SpoolerTest, ListThatIsADeviceHasNoPrinters)
{
    // Not read to its end: /dev/zero has none.
    win32::set_printer_list("/dev/zero");
    DWORD needed = 1, count = 1;
    // Like a folder, a device gives an empty, successful enumeration instead of an error.
    EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(count, 0u);
}

TEST_F(SpoolerTest, UnknownPrintersDoNotOpen)
{
    // Starts non-null, so the check below proves that a failed open clears the handle.
    HANDLE printer = reinterpret_cast<HANDLE>(1);
    // A section without a driver, a prefix of a real name and the empty name must all be refused,
    // so names are matched whole.
    for (std::wstring name : {L"Not a printer", L"Plotter", L""}) {
        EXPECT_FALSE(OpenPrinterW(name.data(), &printer, nullptr)) << name.c_str();
        EXPECT_EQ(printer, nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    }
}

}  // namespace
