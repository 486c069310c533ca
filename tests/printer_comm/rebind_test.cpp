// A second Bind on the same link: the library of the first, bound or left
// loaded by a failed bind, is released and freed before the next is loaded,
// so nothing stays loaded once the link is unbound.
#include <gtest/gtest.h>
#include <win32_host.h>

#include <string>

#include "fake_rq.h"
#include "printer_comm.h"
#include "printer_setup.h"

namespace {

using printer_test::PrinterSetup;

class RebindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        modules_before_ = win32::loaded_module_count();
        module_ = LoadLibraryW(L"Q:\\FAKERQ.DLL");
        ASSERT_NE(module_, nullptr);
        fake_ = reinterpret_cast<FakeRQStateFn>(GetProcAddress(module_, "FakeRQState"))();
        *fake_ = FakeRQ();
    }
    void TearDown() override
    {
        link_.Unbind();
        FreeLibrary(module_);
    }

    // A printer whose data file names `file` in the scripted library's folder.
    std::string printer_using(const std::string& file)
    {
        const std::string data = setup_.write_data_file(file + ".INI", file, nullptr);
        setup_.add_printer("Fake " + file, "IP_1", "VELKO", "Q:\\FAKEDRV.DLL", data);
        return "Fake " + file;
    }

    PrinterSetup setup_;
    int modules_before_ = 0;
    HMODULE module_ = nullptr;
    FakeRQ* fake_ = nullptr;
    CPrinterComm link_;
};

TEST_F(RebindTest, ReleasesAndFreesTheBoundLibrary)
{
    const std::string printer = printer_using("FAKERQ.DLL");
    ASSERT_EQ(link_.Bind(printer.c_str()), 0);
    ASSERT_EQ(link_.Bind(printer.c_str()), 0);
    // The first binding was released before the second initialised.
    EXPECT_EQ(fake_->releases, 1);
    for (FARPROC entry : g_RQEntryPoints)
        EXPECT_NE(entry, nullptr);
    link_.Unbind();
    EXPECT_EQ(fake_->releases, 2);
    FreeLibrary(module_);
    module_ = nullptr;
    EXPECT_EQ(win32::loaded_module_count(), modules_before_);
}

TEST_F(RebindTest, FreesALibraryAFailedBindLeftLoaded)
{
    const std::string partial = printer_using("FAKERQ_PARTIAL.DLL");
    const std::string whole = printer_using("FAKERQ.DLL");
    ASSERT_EQ(link_.Bind(partial.c_str()), -1);
    EXPECT_EQ(win32::loaded_module_count(), modules_before_ + 2);
    ASSERT_EQ(link_.Bind(whole.c_str()), 0);
    EXPECT_EQ(win32::loaded_module_count(), modules_before_ + 1);
    link_.Unbind();
    FreeLibrary(module_);
    module_ = nullptr;
    EXPECT_EQ(win32::loaded_module_count(), modules_before_);
}

TEST_F(RebindTest, ANullPrinterLeavesTheBindingAlone)
{
    const std::string printer = printer_using("FAKERQ.DLL");
    ASSERT_EQ(link_.Bind(printer.c_str()), 0);
    EXPECT_EQ(link_.Bind(nullptr), -1);
    EXPECT_EQ(fake_->releases, 0);
    for (FARPROC entry : g_RQEntryPoints)
        EXPECT_NE(entry, nullptr);
}

}  // namespace
