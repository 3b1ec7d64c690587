/*
 * Checks on the real file system that missing folders are made for the owner only, and that a path
 * blocked by a file is refused with a message naming it. Each test works in a fresh scratch
 * folder, which SetUp makes and TearDown removes with all its contents.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/PrivateFolder.h"

namespace {

class PrivateFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vnr-folder-XXXXXX").string();
        ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
        m_scratch = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_scratch); }

    // Keeps only the permission bits. A path that cannot be examined gives 0, which equals none of
    // the modes expected below, so a missing folder fails the check.
    static unsigned ModeOf(const std::filesystem::path& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
    }

    std::filesystem::path m_scratch;
};

TEST_F(PrivateFolder, MakesEveryMissingFolderOwnerOnlyAndLeavesExistingOnesAlone) {
    std::filesystem::create_directory(m_scratch / "shared");
    // Set explicitly because the mode of a newly created folder depends on the umask.
    std::filesystem::permissions(m_scratch / "shared", std::filesystem::perms(0755));
    const std::filesystem::path deep = m_scratch / "shared" / "a" / "b";
    ASSERT_TRUE(vnr::MakePrivateFolders(deep));
    EXPECT_EQ(0700u, ModeOf(m_scratch / "shared" / "a"));
    EXPECT_EQ(0700u, ModeOf(deep));
    EXPECT_EQ(0755u, ModeOf(m_scratch / "shared"));
    EXPECT_TRUE(vnr::MakePrivateFolders(deep));  // a second time finds it made
}

TEST_F(PrivateFolder, APathThatIsAFileIsRefusedWithItsName) {
    const std::filesystem::path file = m_scratch / "file";
    std::ofstream(file) << "x";
    std::string problem;
    EXPECT_FALSE(vnr::MakePrivateFolders(file, &problem));
    EXPECT_NE(std::string::npos, problem.find(file.string())) << problem;
    problem.clear();
    // Here the file stands in the place of a parent folder, so nothing can be made below it.
    EXPECT_FALSE(vnr::MakePrivateFolders(file / "below", &problem));
    EXPECT_NE(std::string::npos, problem.find("below")) << problem;
}

}  // namespace
