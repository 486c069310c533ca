// The host's plotter output object and progress object.
#include <plotcfg.h>
#include <plotcfg_testing.h>
#include <win32_host.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Builds a definition whose AutoCAD shoebox names the given plot file, so that a plotter output
// object handed this definition writes to that file.
HT_Std_Plotter_Definition definition_with_plot_file(const std::wstring& name)
{
    HT_Std_Plotter_Definition def{HT_Smart_Pointer<HT_Error_Handler>()};
    HT_AutoCAD_Shoebox acad;
    acad.set_plot_file_name(name.c_str());
    HT_Shoebox box;
    box.set_autocad_shoebox(&acad);
    def.set_shoebox(&box);
    return def;
}

// With no definition the output object collects bytes in memory, and plotcfg tracks it as the last
// live output object until it is destroyed.
TEST(PlotterIO, WithoutAPlotFileWritesToMemory)
{
    HT_Std_Plotter_Class_Factory factory;
    std::unique_ptr<HT_Plotter_IO> io(factory.HD_Create_Plotter_IO(nullptr));
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(plotcfg::last_plotter_io(), io.get());
    // A write before open() is refused and counts no bytes.
    EXPECT_EQ(io->write("x", 1), 0u);  // not open
    ASSERT_TRUE(io->open());
    io->set_output_mode(0);
    EXPECT_EQ(io->write("abc", 3), 3u);
    io->close();
    EXPECT_EQ(std::string(io->memory().begin(), io->memory().end()), "abc");
    EXPECT_EQ(io->output_mode(), 0);
    io.reset();
    EXPECT_EQ(plotcfg::last_plotter_io(), nullptr);
}

// The limit caps the total bytes written: 4 fit, then only 1 of the next 4 (total 5), then none.
TEST(PlotterIO, ShortWriteAfterTheLimit)
{
    HT_Plotter_IO io(nullptr);
    io.set_write_limit(5);
    ASSERT_TRUE(io.open());
    EXPECT_EQ(io.write("abcd", 4), 4u);
    EXPECT_EQ(io.write("efgh", 4), 1u);
    EXPECT_EQ(io.write("ijkl", 4), 0u);
    EXPECT_EQ(io.memory().size(), 5u);
}

// Once the shoebox names a file, open() writes there and memory stays empty; a path on a drive
// that cannot be opened makes open() fail.
TEST(PlotterIO, PlotFileNamedByTheShoebox)
{
    auto file = std::filesystem::temp_directory_path() / "velko-plotter-io.plt";
    std::filesystem::remove(file);
    // The temporary path is turned into the host's Windows form before it goes into the shoebox.
    auto def = definition_with_plot_file(win32::windows_path(file.string()));
    HT_Plotter_IO io(nullptr);
    io.set_plotter_definition(&def);
    HT_Document_Info info;
    info.document_name = L"C:\\a\\b.dwg";
    io.start_document(&info);
    EXPECT_EQ(io.document_name().str(), L"C:\\a\\b.dwg");
    ASSERT_TRUE(io.open());
    EXPECT_EQ(io.write("plot", 4), 4u);
    io.close();
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "plot");
    EXPECT_TRUE(io.memory().empty());
    std::filesystem::remove(file);

    auto bad = definition_with_plot_file(L"Q:\\no\\such.plt");
    io.set_plotter_definition(&bad);
    EXPECT_FALSE(io.open());
}

// A count of 3 answers 0 to the first two abort queries and 1 from the third on; without a count
// it never cancels.
TEST(PlotProgress, CancelsFromTheNthQueryOn)
{
    HT_Counting_Progress p(3);
    EXPECT_EQ(p.abort_query(0), 0);
    EXPECT_EQ(p.abort_query(0), 0);
    EXPECT_EQ(p.abort_query(0), 1);
    EXPECT_EQ(p.abort_query(0), 1);
    p.report_status(2);
    EXPECT_EQ(p.statuses(), std::vector<int>{2});
    HT_Counting_Progress never;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(never.abort_query(0), 0);
}

// Naming a clone in fail_creator makes that clone return null until clear_failures() turns the
// switches off.
TEST(ModelClones, FailureSwitchesMakeCopiesFail)
{
    HT_Meta_Capabilities meta;
    HT_Std_Plotter_Capabilities caps;
    plotcfg::fail_creator("HT_Meta_Capabilities::clone");
    plotcfg::fail_creator("HT_Plotter_Capabilities::clone");
    EXPECT_EQ(meta.clone(), nullptr);
    EXPECT_EQ(caps.clone(), nullptr);
    plotcfg::clear_failures();
    std::unique_ptr<HT_Meta_Capabilities> copy(meta.clone());
    EXPECT_NE(copy, nullptr);
}

}
