// A replaced file reaches the disk before it takes the old one's name:
// else, after a power loss, the name can lead to an empty file. The
// library's fsync, fdatasync and rename are interposed here, so that what
// it calls is what is seen.
#include "folder.h"

#include <safeio.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

bool g_watch = false;
std::vector<std::pair<dev_t, ino_t>> g_flushed;  // files flushed while watched
int g_renamed = 0;                               // renames seen while watched
int g_renamed_unflushed = 0;                     // of files not flushed before

void flushed(int fd, int result)
{
    struct stat info;
    if (g_watch && result == 0 && fstat(fd, &info) == 0)
        g_flushed.emplace_back(info.st_dev, info.st_ino);
}

template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd)
{
    static const auto call = real<int (*)(int)>("fsync");
    const int result = call(fd);
    flushed(fd, result);
    return result;
}

extern "C" int fdatasync(int fd)
{
    static const auto call = real<int (*)(int)>("fdatasync");
    const int result = call(fd);
    flushed(fd, result);
    return result;
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto call = real<int (*)(const char*, const char*)>("rename");
    struct stat info;
    if (g_watch && lstat(from, &info) == 0) {
        ++g_renamed;
        if (std::find(g_flushed.begin(), g_flushed.end(), std::make_pair(info.st_dev, info.st_ino)) == g_flushed.end())
            ++g_renamed_unflushed;
    }
    return call(from, to);
}

namespace {

using namespace safeio_test;

class Durability : public Folder {
protected:
    void SetUp() override
    {
        Folder::SetUp();
        g_flushed.clear();
        g_renamed = g_renamed_unflushed = 0;
        g_watch = true;
    }
    void TearDown() override
    {
        g_watch = false;
        Folder::TearDown();
    }
};

TEST_F(Durability, ReplacedFileIsFlushedBeforeTheRename)
{
    const std::string target = file("plot.prn", "old");
    safeio::Replacing_File out;
    ASSERT_TRUE(out.open(target)) << out.error();
    ASSERT_TRUE(out.write("new plot", 8));
    ASSERT_TRUE(out.commit()) << out.error();
    std::string error;
    ASSERT_TRUE(safeio::replace_file(at("new.cfg"), "a = 1\n", error)) << error;
    g_watch = false;
    EXPECT_EQ(g_renamed, 2);
    EXPECT_EQ(g_renamed_unflushed, 0);
    EXPECT_EQ(contents(target), "new plot");
}

}  // namespace
