/*
 * Checks reading and writing of whole files: contents, permissions, error texts and what is left
 * on disk when a write fails or its process dies. A write is expected to build its new copy beside
 * the target, under the target's name plus ".new-" and the process id. Several tests therefore put
 * something at that name first, or list the folder afterwards to see that no copy remains. Each
 * test works in a scratch folder of its own, apart from the one that writes to devices.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/WholeFile.h"

namespace {

// Gives each test a new, empty folder, so a test may list it and expect exactly its own files
// there.
class WholeFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in the buffer itself, so the pattern must be a writable string
        // and m_scratch can be set only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "vnr-whole-XXXXXX").string();
        ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
        m_scratch = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_scratch); }

    std::filesystem::path m_scratch;
};

TEST_F(WholeFile, WhatIsWrittenIsReadBackWholeAndOnlyTheOwnerCanReadIt) {
    const std::string file = (m_scratch / "card.vcf").string();
    // The NUL at the front and the byte FF at the end would expose a read that stops at a
    // terminator or treats the contents as text.
    std::string bytes(200000, 'x');  // more than one read's buffer
    bytes[0] = '\0';
    bytes.back() = '\xFF';
    std::string error;
    ASSERT_TRUE(vnr::WriteWholeFile(file,
                                    "a longer text first, which the second write must not leave behind "
                                    "at its end when it is shorter" +
                                        std::string(300000, 'y'),
                                    error));
    ::chmod(file.c_str(), 0644);
    ASSERT_TRUE(vnr::WriteWholeFile(file, bytes, error)) << error;
    std::string read;
    ASSERT_TRUE(vnr::ReadWholeFile(file, read, error)) << error;
    // Compared inside EXPECT_TRUE so that a failure does not print 200000 bytes.
    EXPECT_TRUE(read == bytes);

    const std::string fresh = (m_scratch / "fresh.png").string();
    ASSERT_TRUE(vnr::WriteWholeFile(fresh, "png", error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    // The mode is checked on a file that did not exist before, since the other one had been set to
    // 0644 by hand.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST_F(WholeFile, AFailureNamesTheFileAndItsReason) {
    const std::string missing = (m_scratch / "no" / "such.vcf").string();
    std::string bytes = "kept";
    std::string error;
    EXPECT_FALSE(vnr::ReadWholeFile(missing, bytes, error));
    EXPECT_EQ(error, missing + ": No such file or directory");
    EXPECT_FALSE(vnr::WriteWholeFile(missing, "x", error));
    EXPECT_EQ(error, missing + ": No such file or directory");
    // Opening a folder for reading can succeed on Linux and only the read then fails, so this
    // covers a later error than the missing file does.
    EXPECT_FALSE(vnr::ReadWholeFile(m_scratch.string(), bytes, error));
    EXPECT_EQ(error, m_scratch.string() + ": Is a directory");
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace

// A file is replaced only by a whole new one: a write that cannot finish (here
// its new copy cannot be made, as on a full disk) leaves the earlier file as it
// was, and a write that finishes leaves no copy behind.
TEST_F(WholeFile, AWriteThatCannotFinishLeavesTheEarlierFile) {
    const std::filesystem::path file = m_scratch / "home.vcf";
    std::string error;
    ASSERT_TRUE(vnr::WriteWholeFile(file.string(), "earlier", error)) << error;
    // A folder with the very name the new copy would take keeps that copy from being made, even
    // when the test runs as root, whom permissions would not stop.
    const std::filesystem::path blocker = file.string() + ".new-" + std::to_string(::getpid());
    std::filesystem::create_directory(blocker);
    EXPECT_FALSE(vnr::WriteWholeFile(file.string(), "later", error));
    std::string read;
    ASSERT_TRUE(vnr::ReadWholeFile(file.string(), read, error)) << error;
    EXPECT_EQ(read, "earlier");
    std::filesystem::remove(blocker);

    ASSERT_TRUE(vnr::WriteWholeFile(file.string(), "later", error)) << error;
    // The assignment empties read before the call, so "earlier" from the read above cannot pass
    // for a result.
    ASSERT_TRUE(vnr::ReadWholeFile(file.string(), read = "", error)) << error;
    EXPECT_EQ(read, "later");
    // Counts the folder's entries: one means that only home.vcf is there.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(m_scratch), std::filesystem::directory_iterator()),
        1)
        << "no copy is left beside the file";
}

// A device is written in place (there is nothing beside it to rename); a
// write it refuses is a failure that says why, not a success.
TEST_F(WholeFile, AWriteErrorOfADeviceIsAFailure) {
    std::string error;
    // On Linux /dev/full takes the open and fails each write with ENOSPC, so the error must come
    // from the writing itself.
    EXPECT_FALSE(vnr::WriteWholeFile("/dev/full", std::string(100000, 'x'), error));
    EXPECT_EQ(error, "/dev/full: No space left on device");
    EXPECT_TRUE(vnr::WriteWholeFile("/dev/null", "gone", error)) << error;
}

namespace {

// The id of a process that has ended and been reaped.
pid_t GoneProcess() {
    // The child leaves by _exit, so it runs none of the test program's exit handlers and flushes
    // none of its buffers.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Until waitpid has collected the child, its id still belongs to a zombie and would count as
    // existing.
    return child;
}

std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Process ids are used again, so a file left by an earlier process can bear the id of this one.
// The write must get past it, both when the target does not exist yet and, in the second round,
// when it does.
TEST_F(WholeFile, ACopyLeftUnderThisProcesssOwnIdDoesNotStopTheWrite) {
    const std::filesystem::path file = m_scratch / "out.vcf";
    const std::string stale = file.string() + ".new-" + std::to_string(::getpid());
    std::string error;
    for (bool targetThere : {false, true}) {
        { std::ofstream(stale) << "half of an earlier export"; }
        ASSERT_TRUE(vnr::WriteWholeFile(file.string(), "whole", error)) << targetThere << ": " << error;
        EXPECT_EQ(Names(m_scratch), std::vector<std::string>{"out.vcf"}) << targetThere;
    }
}

TEST_F(WholeFile, CopiesOfProcessesThatAreGoneAreRemovedAndOthersKept) {
    const std::string gone = std::to_string(GoneProcess());
    // The parent is certain to be another process that is still running, so its copy may be in use
    // and must stay.
    const std::string running = std::to_string(::getppid());
    // Only the first name may go: it has this target's name, then ".new-", then nothing but the id
    // of a process that is gone. The others each miss on one point: a running process, no number,
    // a letter after the number, another target, or a plus sign that a lenient number parser would
    // accept.
    for (const std::string& name :
         {"out.vcf.new-" + gone, "out.vcf.new-" + running, std::string("out.vcf.new-notes"),
          "out.vcf.new-" + gone + "x", "other.vcf.new-" + gone, "out.vcf.new-+" + gone}) {
        std::ofstream(m_scratch / name) << "left";
    }
    std::string error;
    ASSERT_TRUE(vnr::WriteWholeFile((m_scratch / "out.vcf").string(), "whole", error)) << error;
    std::vector<std::string> kept = {"other.vcf.new-" + gone,  "out.vcf",
                                     "out.vcf.new-" + running, "out.vcf.new-" + gone + "x",
                                     "out.vcf.new-+" + gone,   "out.vcf.new-notes"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names(m_scratch), kept);
}

// Killed at any moment, a writer leaves the earlier file or the new one, and
// nothing beside it.
TEST_F(WholeFile, AKilledWriterLeavesNothingBesideTheFile) {
    const std::filesystem::path file = m_scratch / "out.vcf";
    // 32 MiB makes one write last long enough for a kill to land in the middle of it.
    const std::string big(32 * 1024 * 1024, 'c');
    std::string error;
    ASSERT_TRUE(vnr::WriteWholeFile(file.string(), "earlier", error));
    // The delay grows by 7 ms a round, from 0 to 77 ms, so the kills fall at different points of
    // the writer's endless loop.
    for (int round = 0; round < 12; round++) {
        const pid_t writer = ::fork();
        if (writer == 0) {
            std::string why;
            for (;;) {
                vnr::WriteWholeFile(file.string(), big, why);
            }
        }
        ::usleep(static_cast<useconds_t>(round * 7000));
        ::kill(writer, SIGKILL);
        int status = 0;
        ::waitpid(writer, &status, 0);
        // Looked at before anything else is written, so no later write can have tidied up after
        // the killed one.
        EXPECT_EQ(Names(m_scratch), std::vector<std::string>{"out.vcf"})
            << "killed after " << round * 7 << " ms";
        std::string read;
        ASSERT_TRUE(vnr::ReadWholeFile(file.string(), read, error, big.size()));
        // Either content is right, depending on whether a write finished before the kill. Any
        // other length would be a half-written file.
        EXPECT_TRUE(read == "earlier" || read == big) << read.size() << " bytes";
    }
}
