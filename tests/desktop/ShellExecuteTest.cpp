/*
 * Starts programs through ShellExecuteA and checks the returned code, the argument list, the
 * current folder and the open descriptors that the program ends up with. The fixture puts the path
 * of a record file in the VNR_RECORD variable, which a started copy of the recorder inherits.
 * StartAndCollect opens a ReaperScope, makes the call, waits until nothing is left running and
 * only then reads the record back. The failure tests use the same scope the other way round, to
 * show that no process was started at all.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TestProcess.h"
#include "platform/desktop/Desktop.h"

namespace fs = std::filesystem;
using vnr::test::ReadRecords;
using vnr::test::ReaperScope;
using vnr::test::Recorded;
using vnr::test::TempFolder;
using vnr::test::WriteFile;

namespace {

// ShellExecuteA returns a number dressed as a handle: above 32 the program was started, otherwise
// it is an error code. Converting it lets the tests compare it as an integer.
std::intptr_t Code(HINSTANCE result) {
    return reinterpret_cast<std::intptr_t>(result);
}

class ShellExecuteTest : public testing::Test {
protected:
    void SetUp() override {
        // Only the path is chosen here. The file stays absent until a program writes it, and
        // ReadRecords turns an absent file into an empty list.
        m_record = m_root.Path() / "record";
        setenv("VNR_RECORD", m_record.c_str(), 1);
    }
    void TearDown() override { unsetenv("VNR_RECORD"); }

    // Starts the program, waits for it and everything it started, and
    // returns what the recorder saw.
    std::vector<Recorded> StartAndCollect(const std::string& file, const char* parameters,
                                          const char* folder = nullptr, int expectedProcesses = 1) {
        // Must exist before the call. The started program is no child of this process, so without
        // the scope its exit could not be waited for and the count below would be 0.
        ReaperScope reaper;
        const std::intptr_t code =
            Code(ShellExecuteA(nullptr, nullptr, file.c_str(), parameters, folder, SW_SHOW));
        // EXPECT, not ASSERT, because ASSERT returns without a value and so does not compile in a
        // function that returns one.
        EXPECT_GT(code, 32);
        // Waiting comes before reading: once every process has ended, the record can no longer be
        // half written.
        EXPECT_EQ(reaper.WaitForAll(), expectedProcesses);
        return ReadRecords(m_record);
    }

    // Gives each test its own executable at a known path. Use a folder name once per test, since
    // copy_file throws when the target already exists.
    fs::path Recorder(const std::string& folderName) {
        const fs::path folder = m_root.Path() / folderName;
        fs::create_directories(folder);
        const fs::path copy = folder / "recorder";
        fs::copy_file(VNR_ARG_RECORDER, copy);
        return copy;
    }

    // A new fixture object is made for each test, so this folder and all that was put in it
    // disappear between tests.
    TempFolder m_root;
    fs::path m_record;
};

// The arguments leave out argv[0]; the test puts the program's path in front of them.
struct ArgumentsCase {
    const char* parameters;
    std::vector<std::string> arguments;
};

// The last row reads a\"b "c\\" d without the C++ escapes. The escaped quote is an ordinary
// character, giving a"b. Inside the quotes two backslashes before the closing quote become one,
// giving c\, and d stands alone. Null and empty parameters both mean no arguments.
const ArgumentsCase kArgumentsCases[] = {
    {nullptr, {}},
    {"", {}},
    {"/install \"/home/a b/My Package/setup.ini\"", {"/install", "/home/a b/My Package/setup.ini"}},
    {"/install \"/tmp/100%s done/setup.ini\"", {"/install", "/tmp/100%s done/setup.ini"}},
    {"a\\\"b \"c\\\\\" d", {"a\"b", "c\\", "d"}},
};

TEST_F(ShellExecuteTest, StartsTheFileWithItsParametersSplit) {
    const fs::path recorder = Recorder("bin");
    for (const ArgumentsCase& c : kArgumentsCases) {
        // All rows share one record file. If a start failed, the previous row's record could
        // otherwise pass for this one's.
        fs::remove(m_record);
        const std::vector<Recorded> records = StartAndCollect(recorder.string(), c.parameters);
        ASSERT_EQ(records.size(), 1u) << (c.parameters ? c.parameters : "(null)");
        std::vector<std::string> expected{recorder.string()};
        expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(records[0].argv, expected);
    }
}

TEST_F(ShellExecuteTest, ShellCharactersInThePathOrParametersStartNothingElse) {
    const fs::path marker = m_root.Path() / "marker";
    // The marker's path is absolute, so its slashes split this name into several nested folders,
    // which create_directories makes one by one. Each part holds characters that a shell would act
    // on.
    const std::string folderName = "a;touch " + marker.string() + ";b $(touch " + marker.string() +
                                   ") `touch " + marker.string() + "` & | >x";
    const fs::path recorder = Recorder("pkgs/" + folderName);
    // Only the quoted path stays together. The rest is split at spaces into plain words, so
    // "$(touch" and the marker's path with ")" arrive as two separate arguments.
    const std::string parameters = "/install \"" + recorder.parent_path().string() + "/setup.ini\" ; touch " +
                                   marker.string() + " $(touch " + marker.string() + ")";
    const std::vector<Recorded> records = StartAndCollect(recorder.string(), parameters.c_str());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].argv,
              (std::vector<std::string>{recorder.string(), "/install",
                                        recorder.parent_path().string() + "/setup.ini", ";", "touch",
                                        marker.string(), "$(touch", marker.string() + ")"}));
    // Conclusive only because StartAndCollect has already waited: a touch still running could
    // create the marker later.
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ShellExecuteTest, TheProgramInheritsNoDescriptorsOfItsCaller) {
    const fs::path recorder = Recorder("bin");
    const int leaked = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    // Numbers 0 to 2 are the standard streams, which a program is expected to have. Only a
    // descriptor from 3 up can show a leak.
    ASSERT_GE(leaked, 3);
    const std::vector<Recorded> records = StartAndCollect(recorder.string(), "");
    close(leaked);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].descriptors, "");
}

TEST_F(ShellExecuteTest, AFolderBecomesTheProgramsCurrentFolder) {
    const fs::path recorder = Recorder("bin");
    // The space shows that the folder is taken as one path and not split like parameters.
    const fs::path work = m_root.Path() / "work place";
    fs::create_directories(work);
    std::vector<Recorded> records = StartAndCollect(recorder.string(), "", work.c_str());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].folder, work.string());
}

TEST_F(ShellExecuteTest, ABareNameIsLookedForAlongPathButNeverInTheCurrentFolder) {
    const fs::path recorder = Recorder("bin");
    // Copied into a string, because a later setenv may invalidate the pointer that getenv
    // returned.
    const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    const fs::path savedFolder = fs::current_path();
    // The first entry does not exist, so the search has to carry on to the second. The program
    // then sees the full path it was found under as argv[0], not the bare name.
    setenv("PATH", ("/nonexistent-vnr-folder:" + recorder.parent_path().string()).c_str(), 1);
    const std::vector<Recorded> records = StartAndCollect("recorder", "x");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].argv, (std::vector<std::string>{recorder.string(), "x"}));

    setenv("PATH", "/nonexistent-vnr-folder", 1);
    // Now the current folder holds a file called recorder and PATH leads nowhere, so a successful
    // start could only come from looking in the current folder.
    fs::current_path(recorder.parent_path());
    EXPECT_EQ(Code(ShellExecuteA(nullptr, nullptr, "recorder", "", nullptr, SW_SHOW)), ERROR_FILE_NOT_FOUND);
    // The current folder and PATH belong to the whole process, so later tests would inherit the
    // changed values.
    fs::current_path(savedFolder);
    setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(ShellExecuteTest, ReturnsThePlatformsCodesWhenTheStartFails) {
    const fs::path recorder = Recorder("bin");
    const fs::path plain = m_root.Path() / "plain.txt";
    WriteFile(plain, "just text\n");
    const fs::path garbage = m_root.Path() / "garbage";
    WriteFile(garbage, std::string("\x7f\x45\x4c\x46 broken", 11));
    // Made executable so that the refusal comes from the contents. Without this the case would
    // repeat the access denied result of plain.txt.
    fs::permissions(garbage, fs::perms::owner_all);
    const fs::path folder = m_root.Path() / "folder";
    fs::create_directories(folder);

    struct FailCase {
        const char* what;
        const char* verb;
        std::string file;
        std::string directory;  // empty: none
        std::intptr_t expected;
    };
    // The two "not found" codes differ by what is missing: the last name in an existing folder
    // gives ERROR_FILE_NOT_FOUND, a missing or unusable folder on the way gives
    // ERROR_PATH_NOT_FOUND. A bad working folder counts as the latter even though the program
    // exists.
    const FailCase cases[] = {
        {"an empty file name", nullptr, "", "", ERROR_FILE_NOT_FOUND},
        {"a missing file in an existing folder", nullptr, (m_root.Path() / "missing").string(), "",
         ERROR_FILE_NOT_FOUND},
        {"a missing folder", nullptr, (m_root.Path() / "no folder" / "prog").string(), "",
         ERROR_PATH_NOT_FOUND},
        {"a file used as a folder", nullptr, (plain / "prog").string(), "", ERROR_PATH_NOT_FOUND},
        {"a file that may not be run", nullptr, plain.string(), "", SE_ERR_ACCESSDENIED},
        {"a folder", nullptr, folder.string(), "", SE_ERR_ACCESSDENIED},
        {"a file that is not a program", nullptr, garbage.string(), "", ERROR_BAD_FORMAT},
        {"a verb other than open", "print", recorder.string(), "", SE_ERR_NOASSOC},
        {"a working folder that does not exist", nullptr, recorder.string(),
         (m_root.Path() / "nowhere").string(), ERROR_PATH_NOT_FOUND},
    };
    for (const FailCase& c : cases) {
        ReaperScope reaper;
        EXPECT_EQ(Code(ShellExecuteA(nullptr, c.verb, c.file.c_str(), "",
                                     c.directory.empty() ? nullptr : c.directory.c_str(), SW_SHOW)),
                  c.expected)
            << c.what;
        // Zero also rules out a helper process that was created for the attempt and left unreaped.
        EXPECT_EQ(reaper.WaitForAll(), 0) << c.what << ": something was started";
    }
    EXPECT_EQ(Code(ShellExecuteA(nullptr, nullptr, nullptr, "", nullptr, SW_SHOW)), ERROR_FILE_NOT_FOUND);
    // The verb and working folder cases name a real recorder, so a wrongly started one would have
    // left a record here.
    EXPECT_FALSE(fs::exists(m_record));
}

TEST_F(ShellExecuteTest, TheOpenVerbIsTheDefaultVerb) {
    const fs::path recorder = Recorder("bin");
    ReaperScope reaper;
    EXPECT_GT(Code(ShellExecuteA(nullptr, "open", recorder.c_str(), "v", nullptr, SW_SHOW)), 32);
    EXPECT_EQ(reaper.WaitForAll(), 1);
    ASSERT_EQ(ReadRecords(m_record).size(), 1u);
}

TEST_F(ShellExecuteTest, LeavesTheCallerNoChildToReap) {
    const fs::path recorder = Recorder("bin");
    ASSERT_GT(Code(ShellExecuteA(nullptr, nullptr, recorder.c_str(), "", nullptr, SW_SHOW)), 32);
    int status = 0;
    // There is deliberately no ReaperScope, which would make the program this process's child.
    // WNOHANG would give 0 for a child still running and its pid for one that has ended; -1 with
    // ECHILD means there is none of either kind.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The started program blocks until this test writes to the pipe it reads, so
// a call that waited for it would never return.
TEST_F(ShellExecuteTest, ReturnsWhileTheProgramStillRuns) {
    const fs::path fifo = m_root.Path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ReaperScope reaper;
    ASSERT_GT(Code(ShellExecuteA(nullptr, nullptr, "/bin/cat", fifo.c_str(), nullptr, SW_SHOW)), 32);
    // Opening a pipe for writing blocks until a reader has opened it, so getting past this line
    // also proves that cat is running.
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    // Closing the only writer gives cat its end of file. Without it cat would not exit and the
    // wait below would hang.
    close(writer);
    EXPECT_EQ(reaper.WaitForAll(), 1);
}

}  // namespace
