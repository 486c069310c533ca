// Whether two names are one file, for files that exist and for outputs not
// made yet; and where a name leads.
#include "folder.h"

#include <safeio.h>

#include <unistd.h>

namespace {

using namespace safeio_test;

struct Names {
    const char* name;
    const char* a;  // under the test's folder
    const char* b;
    bool same;
};

// The folder holds d.drw, its hard link hard.drw, the link sym.drw to it,
// the link out -> sub (a folder) and the dangling link new.prn ->
// sub/made.prn.
class Identity : public Folder, public ::testing::WithParamInterface<Names> {
protected:
    void SetUp() override
    {
        Folder::SetUp();
        file("d.drw", "drawing");
        file("other.drw", "drawing");
        fs::create_directory(at("sub"));
        fs::create_hard_link(at("d.drw"), at("hard.drw"));
        fs::create_symlink("d.drw", at("sym.drw"));
        fs::create_symlink("sub", at("out"));
        fs::create_symlink("sub/made.prn", at("new.prn"));
    }
};

TEST_P(Identity, SameFile)
{
    const Names& n = GetParam();
    EXPECT_EQ(safeio::same_file(at(n.a), at(n.b)), n.same);
    EXPECT_EQ(safeio::same_file(at(n.b), at(n.a)), n.same);
}

const Names kNames[] = {
    {"TheName", "d.drw", "d.drw", true},
    {"DotInTheWay", "d.drw", "./sub/../d.drw", true},
    {"HardLink", "d.drw", "hard.drw", true},
    {"SymbolicLink", "sym.drw", "d.drw", true},
    {"OtherFile", "d.drw", "other.drw", false},
    {"NewFileThroughAFolderLink", "out/x.prn", "sub/x.prn", true},
    {"NewFileAndAnother", "sub/x.prn", "sub/y.prn", false},
    {"DanglingLinkAndItsTarget", "new.prn", "sub/made.prn", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, Identity, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<Names>& info) { return std::string(info.param.name); });

TEST_F(Identity, FinalPath)
{
    const std::string real = fs::canonical(m_folder).string();
    EXPECT_EQ(safeio::final_path(at("sym.drw")), real + "/d.drw");
    EXPECT_EQ(safeio::final_path(at("new.prn")), at("sub/made.prn"));
    EXPECT_EQ(safeio::final_path(at("none.prn")), at("none.prn"));
}

}  // namespace
