/*
 * Checks where OpenFile looks for a file, which path it reports and how it fails. The search-order
 * tests run a small probe program copied into a folder of its own, because the program's own
 * folder is part of the search. The remaining tests call OpenFile in the test process and steer it
 * through the current folder and PATH, both of which belong to the whole process and are put back
 * after each test. Expected results are either a full path or an error number written as text.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

#include "TestProcess.h"
#include "platform/desktop/Desktop.h"

namespace fs = std::filesystem;
using vnr::test::RunProgram;
using vnr::test::TempFolder;
using vnr::test::WriteFile;

namespace {

// Where copies of the file are put, and which of them OpenFile must find.
enum Place { kOwn = 1, kCurrent = 2, kPathFirst = 4, kPathSecond = 8 };

// `places` combines Place flags for the folders that receive a copy, while `expected` is the
// single flag of the copy that must win.
struct SearchCase {
    const char* what;
    int places;
    int expected;  // 0: not found
};

void PrintTo(const SearchCase& c, std::ostream* out) {
    *out << c.what;
}

// The first three cases take the winning folder away one at a time, so each step reveals the next
// place in the order. For instance, 2 | 4 | 8 leaves out the own folder and must give 2.
const SearchCase kSearchCases[] = {
    {"the program's own folder comes first", kOwn | kCurrent | kPathFirst | kPathSecond, kOwn},
    {"then the current folder", kCurrent | kPathFirst | kPathSecond, kCurrent},
    {"then the folders of PATH, in order", kPathFirst | kPathSecond, kPathFirst},
    {"a later PATH folder is searched too", kPathSecond, kPathSecond},
    {"the own folder before PATH", kOwn | kPathSecond, kOwn},
    {"nowhere is not found", 0, 0},
};

class OpenFileSearchTest : public testing::TestWithParam<SearchCase> {};

// The program itself is copied into a folder, since its own folder is where
// the running program lives.
TEST_P(OpenFileSearchTest, LooksInTheOrderOfThePlatform) {
    const SearchCase& c = GetParam();
    TempFolder root;
    const fs::path own = root.Path() / "own";
    const fs::path current = root.Path() / "current";
    const fs::path first = root.Path() / "path one";
    const fs::path second = root.Path() / "path two";
    for (const fs::path& folder : {own, current, first, second}) {
        fs::create_directory(folder);
    }
    const fs::path probe = own / "probe";
    // The copy keeps the permissions of the original, so the probe can be run from its new folder.
    fs::copy_file(VNR_OPENFILE_PROBE, probe);
    const std::pair<int, fs::path> places[] = {
        {kOwn, own}, {kCurrent, current}, {kPathFirst, first}, {kPathSecond, second}};
    for (const auto& [place, folder] : places) {
        if ((c.places & place) != 0) {
            WriteFile(folder / "setup.ini", "x");
        }
    }
    // PATH contains an empty entry between the two folders, and the search has to get past it to
    // reach the second. Both folder names contain a space, which must not split them.
    const auto result = RunProgram(probe, {.arguments = {"setup.ini"},
                                           .environment = {{"PATH", first.string() + "::" + second.string()}},
                                           .folder = current});
    // Stays in force when `expected` is 0, because no place has that value.
    std::string expected = "error 2\n";
    for (const auto& [place, folder] : places) {
        if (place == c.expected) {
            expected = (folder / "setup.ini").string() + "\n";
        }
    }
    EXPECT_EQ(result.out, expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Order, OpenFileSearchTest, testing::ValuesIn(kSearchCases));

// The folder name of 120 characters plus "/setup.ini" makes 130 even before the root is counted,
// too long for the 127 that szPathName can hold. The current folder has a file of the same name,
// and finding that one instead would open the wrong file without notice.
TEST(OpenFileOwnFolderTest, AnOwnPathTooLongFailsRatherThanCuttingOrLookingFurther) {
    TempFolder root;
    const fs::path own = root.Path() / std::string(120, 'o');
    const fs::path current = root.Path() / "current";
    fs::create_directories(own);
    fs::create_directories(current);
    fs::copy_file(VNR_OPENFILE_PROBE, own / "probe");
    WriteFile(own / "setup.ini", "x");
    WriteFile(current / "setup.ini", "x");
    const auto result =
        RunProgram(own / "probe", {.arguments = {"setup.ini"}, .environment = {}, .folder = current});
    EXPECT_EQ(result.out, "error 206\n");
    EXPECT_EQ(result.exitCode, 1);
}

// In-process cases: the test program's own folder holds no file of these
// names, so the current folder and PATH decide.
class OpenFileTest : public testing::Test {
protected:
    // The current folder and PATH are saved before a test changes them. The null check is needed
    // because a std::string must not be built from a null pointer.
    void SetUp() override {
        m_saved = fs::current_path();
        const char* path = std::getenv("PATH");
        m_savedPath = path != nullptr ? path : "";
    }
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time m_root goes away.
    void TearDown() override {
        fs::current_path(m_saved);
        setenv("PATH", m_savedPath.c_str(), 1);
    }

    // Opens, checks and closes in one step, and returns the path found or "error N". The struct is
    // filled with 0x5a beforehand so that a field OpenFile did not set can be told from one it
    // did; cBytes must be set on failure as well.
    static std::string Found(const char* name, WORD* error = nullptr) {
        OFSTRUCT of;
        std::memset(&of, 0x5a, sizeof of);
        const HFILE file = OpenFile(name, &of, OF_READ);
        EXPECT_EQ(of.cBytes, sizeof(OFSTRUCT));
        if (error != nullptr) {
            *error = of.nErrCode;
        }
        if (file == HFILE_ERROR) {
            // A failed call leaves the path as it was: nothing half-written.
            EXPECT_EQ(static_cast<unsigned char>(of.szPathName[0]), 0x5a);
            return "error " + std::to_string(of.nErrCode);
        }
        EXPECT_EQ(of.nErrCode, 0);
        EXPECT_EQ(_lclose(file), 0);
        return of.szPathName;
    }

    TempFolder m_root;
    fs::path m_saved;
    std::string m_savedPath;
};

TEST_F(OpenFileTest, FillsTheFullPathOfAFileInTheCurrentFolder) {
    WriteFile(m_root.Path() / "vnr-probe-a.ini", "x");
    fs::current_path(m_root.Path());
    EXPECT_EQ(Found("vnr-probe-a.ini"), (m_root.Path() / "vnr-probe-a.ini").string());
}

TEST_F(OpenFileTest, ARelativePathEntryMeansBelowTheCurrentFolder) {
    fs::create_directories(m_root.Path() / "rel");
    WriteFile(m_root.Path() / "rel" / "vnr-probe-b.ini", "x");
    fs::current_path(m_root.Path());
    // The first entry does not exist and must be skipped without ending the search. The second is
    // relative, yet the path reported has to be absolute.
    setenv("PATH", "/nonexistent-vnr-folder:rel", 1);
    EXPECT_EQ(Found("vnr-probe-b.ini"), (m_root.Path() / "rel" / "vnr-probe-b.ini").string());
}

// "link/.." is the folder above the link's target, where the search found
// the file; the path handed back and the file opened must be that one.
TEST_F(OpenFileTest, AFolderReachedThroughALinkAndDotDotIsTheOneTheSystemSees) {
    fs::create_directories(m_root.Path() / "real" / "sub");
    fs::create_directories(m_root.Path() / "current");
    // With this link, "link/.." leads to "real" when the system resolves it, but to the root when
    // ".." is simply struck out of the text. Each of the two folders holds a file of the same name
    // with different contents, so a wrong resolution shows.
    fs::create_directory_symlink(m_root.Path() / "real" / "sub", m_root.Path() / "link");
    WriteFile(m_root.Path() / "real" / "vnr-probe-g.ini", "found");
    WriteFile(m_root.Path() / "vnr-probe-g.ini", "beside the link");
    fs::current_path(m_root.Path() / "current");
    for (const std::string& entry : {(m_root.Path() / "link" / "..").string(), std::string("../link/..")}) {
        SCOPED_TRACE(entry);
        setenv("PATH", entry.c_str(), 1);
        EXPECT_EQ(Found("vnr-probe-g.ini"), (m_root.Path() / "real" / "vnr-probe-g.ini").string());
        OFSTRUCT of{};
        const HFILE file = OpenFile("vnr-probe-g.ini", &of, OF_READ);
        ASSERT_NE(file, HFILE_ERROR);
        char buffer[16] = {};
        // Reading through the handle proves which file was opened, not just which path was
        // reported: "found" has 5 bytes, the other file has more.
        EXPECT_EQ(read(file, buffer, sizeof buffer), 5);
        EXPECT_STREQ(buffer, "found");
        _lclose(file);
    }
    // The same rule applies to a name that contains slashes itself and so does not go through
    // PATH.
    EXPECT_EQ(Found("../link/../vnr-probe-g.ini"), (m_root.Path() / "real" / "vnr-probe-g.ini").string());
}

// PATH names the folder that holds the file, so the second lookup would succeed if a name
// beginning with "./" were searched for. The first shows that the "./" is gone from the path
// handed back.
TEST_F(OpenFileTest, ANameWithASlashIsTakenAsItIsAndNotSearched) {
    fs::create_directories(m_root.Path() / "sub");
    WriteFile(m_root.Path() / "sub" / "vnr-probe-c.ini", "x");
    fs::current_path(m_root.Path());
    setenv("PATH", (m_root.Path() / "sub").c_str(), 1);
    EXPECT_EQ(Found("./sub/vnr-probe-c.ini"), (m_root.Path() / "sub" / "vnr-probe-c.ini").string());
    EXPECT_EQ(Found("./vnr-probe-c.ini"), "error 2");
}

TEST_F(OpenFileTest, APathOfExactly127CharactersFitsAndOneMoreDoesNot) {
    const std::string name = "vnr-probe-d.ini";
    // Length of the root and the slash after it. With a root of 20 characters this is 21, and for
    // a total of 127 the folder gets 127 - 21 - 1 - 15 = 90 letters, where 1 is the next slash and
    // 15 the file name. The root must be short enough for the subtraction to stay positive.
    const size_t base = m_root.Path().string().size() + 1;
    for (const size_t total : {size_t{127}, size_t{128}}) {
        const fs::path folder = m_root.Path() / std::string(total - base - 1 - name.size(), 'f');
        fs::create_directories(folder);
        WriteFile(folder / name, "x");
        ASSERT_EQ((folder / name).string().size(), total);
        fs::current_path(folder);
        WORD error = 0;
        const std::string found = Found(name.c_str(), &error);
        if (total == 127) {
            EXPECT_EQ(found, (folder / name).string());
        } else {
            EXPECT_EQ(found, "error 206");
        }
    }
}

TEST_F(OpenFileTest, AFolderOfThatNameIsNotAFile) {
    fs::create_directories(m_root.Path() / "vnr-probe-e.ini");
    fs::current_path(m_root.Path());
    // Differs from the "error 2" of a name that is not there at all.
    EXPECT_EQ(Found("vnr-probe-e.ini"), "error 5");
}

TEST_F(OpenFileTest, TheHandleReadsTheFileAndClosesOnce) {
    WriteFile(m_root.Path() / "vnr-probe-f.ini", "contents");
    fs::current_path(m_root.Path());
    OFSTRUCT of{};
    const HFILE file = OpenFile("vnr-probe-f.ini", &of, OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    // Zeroed and larger than the contents, so the 8 bytes read are followed by a terminator for
    // the string comparison.
    char buffer[16] = {};
    EXPECT_EQ(read(file, buffer, sizeof buffer), 8);
    EXPECT_STREQ(buffer, "contents");
    EXPECT_EQ(_lclose(file), 0);
    // The handle is a plain descriptor, so nothing may open another file between the two calls, or
    // the second would close that one and succeed.
    EXPECT_EQ(_lclose(file), HFILE_ERROR);
}

}  // namespace
