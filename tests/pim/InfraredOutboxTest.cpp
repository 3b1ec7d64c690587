/*
 * Checks how a card is written to the outbox folder and how that folder is chosen. The writing
 * tests call WriteOutboxFile on a temporary folder, then compare the returned name, empty on
 * failure, with the files really there. They cover new folders, names in use, leftovers of killed
 * sends and folders that cannot be written. The last test sets the option and the environment
 * variable, both shared by the whole process, and puts them back at its end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/pim/InfraredOutbox.h"
#include "tests/common/WithoutOverrides.h"
#include "tests/pim/TestFolder.h"

namespace vnr::pim {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so the tests compare with text that is
// not empty.
std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A directory is listed in no fixed order, hence the sort. Names starting with a dot are included,
// so leftover temporary files show up. By byte value '-' comes before '.', which puts "Ann-2.vcf"
// ahead of "Ann.vcf".
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

unsigned Mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type and keeps the permissions with the setuid, setgid and sticky
    // bits, so an unexpected one of those fails the comparison too.
    return info.st_mode & 07777;
}

TEST(InfraredOutbox, TheFirstSendMakesAPrivateFolderAndACompleteFile) {
    test::TestFolder device;
    // Neither level exists yet, so the send has to create both, and the parent must be as private
    // as the outbox itself.
    const fs::path outbox = device.Path() / "nested" / "infrared";
    EXPECT_EQ(WriteOutboxFile(outbox, "Ann", "card"), "Ann.vcf");
    EXPECT_EQ(Mode(device.Path() / "nested"), 0700U);
    EXPECT_EQ(Mode(outbox), 0700U);
    EXPECT_EQ(Names(outbox), std::vector<std::string>{"Ann.vcf"}) << "no temporary file is left behind";
    EXPECT_EQ(Contents(outbox / "Ann.vcf"), "card");
    EXPECT_EQ(Mode(outbox / "Ann.vcf"), 0600U);
}

TEST(InfraredOutbox, AFileThereIsNeverReplaced) {
    test::TestFolder device;
    { std::ofstream(device.Path() / "Ann.vcf") << "someone else's"; }
    // The plain name is taken, so numbering starts at 2, and the next send sees that file and goes
    // on to 3. Another name has its own numbering.
    EXPECT_EQ(WriteOutboxFile(device.Path(), "Ann", "first"), "Ann-2.vcf");
    EXPECT_EQ(WriteOutboxFile(device.Path(), "Ann", "second"), "Ann-3.vcf");
    EXPECT_EQ(WriteOutboxFile(device.Path(), "Bob", "third"), "Bob.vcf");
    EXPECT_EQ(Contents(device.Path() / "Ann.vcf"), "someone else's");
    EXPECT_EQ(Contents(device.Path() / "Ann-2.vcf"), "first");
    EXPECT_EQ(Contents(device.Path() / "Ann-3.vcf"), "second");
    EXPECT_EQ(Names(device.Path()),
              (std::vector<std::string>{"Ann-2.vcf", "Ann-3.vcf", "Ann.vcf", "Bob.vcf"}));
}

TEST(InfraredOutbox, ANameInUseGetsOnePastItsHighestNumber) {
    struct NumberCase {
        std::vector<std::string> there;
        std::string written;
    };
    // In the first case only "Ann-3.vcf" counts, giving 4: "Ann-09.vcf" has a leading zero, and
    // the rest have no number, another name or another ending. With "Ann-7.vcf" alone the plain
    // name is free and is used.
    const NumberCase cases[] = {
        // Numbers no writer gives and other names' numbers are no guide.
        {{"Ann.vcf", "Ann-3.vcf", "Ann-x.vcf", "Ann-09.vcf", "Annie-9.vcf", "Ann-5.txt"}, "Ann-4.vcf"},
        // Far past what trying each number in turn would reach.
        {{"Ann.vcf", "Ann-50000.vcf"}, "Ann-50001.vcf"},
        {{"Ann-7.vcf"}, "Ann.vcf"},
        {{"Ann.vcf"}, "Ann-2.vcf"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.written);
        vnr::test::TestFolder device;
        for (const std::string& name : c.there) {
            std::ofstream(device.Path() / name) << "there";
        }
        EXPECT_EQ(WriteOutboxFile(device.Path(), "Ann", "new"), c.written);
        EXPECT_EQ(Contents(device.Path() / c.written), "new");
        for (const std::string& name : c.there) {
            EXPECT_EQ(Contents(device.Path() / name), "there") << name;
        }
    }
}

TEST(InfraredOutbox, WhatAKilledSendLeftIsRemovedAndARunningSendsFileKept) {
    test::TestFolder device;
    // The child exits at once and is waited for, since until then its id would still belong to a
    // process. Afterwards the id stands for a sender that is gone.
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(gone, &status, 0);
    const std::string left = ".vnr-" + std::to_string(gone) + "-0-12345.tmp";
    // The parent of the test process is still running, so a temporary file with its id must be
    // taken for a send in progress and kept.
    const std::string running = ".vnr-" + std::to_string(::getppid()) + "-0-678.tmp";
    for (const std::string& name : {left, running}) {
        std::ofstream(device.Path() / name) << "half a card";
    }
    EXPECT_EQ(WriteOutboxFile(device.Path(), "Ann", "card"), "Ann.vcf");
    EXPECT_EQ(Names(device.Path()), (std::vector<std::string>{running, "Ann.vcf"}));
}

TEST(InfraredOutbox, AnOutboxThatIsAFileFailsAndLeavesItAlone) {
    test::TestFolder device;
    const fs::path notAFolder = device.Path() / "infrared";
    { std::ofstream(notAFolder) << "x"; }
    EXPECT_EQ(WriteOutboxFile(notAFolder, "Ann", "card"), "");
    EXPECT_EQ(Contents(notAFolder), "x");
}

TEST(InfraredOutbox, AnUnwritableOutboxFailsWithNothingLeft) {
    test::TestFolder device;
    // Without write permission on the folder no file can be created in it, but root is not bound
    // by that. The write therefore runs through a helper that gives up such overrides, and its
    // result comes back as 0 for failed and 1 for written.
    ASSERT_EQ(::chmod(device.Path().c_str(), 0500), 0);
    const int written = test::WithoutFileModeOverrides(
        [&] { return WriteOutboxFile(device.Path(), "Ann", "card").empty() ? 0 : 1; });
    EXPECT_EQ(written, 0) << "the file was written, or the test could not give up root's overrides";
    ASSERT_EQ(::chmod(device.Path().c_str(), 0700), 0);
    EXPECT_TRUE(Names(device.Path()).empty());
}

struct ChoiceCase {
    const char* behaviour;
    const char* option;       // nullptr: not given
    const char* environment;  // nullptr: unset
    const char* expected;     // relative to the test folder; "" for <device>/infrared
};

TEST(InfraredOutbox, TheOptionComesBeforeTheEnvironmentBeforeTheDevice) {
    const ChoiceCase cases[] = {
        {"neither: the device's own outbox", nullptr, nullptr, ""},
        {"an empty variable counts as unset", nullptr, "", ""},
        {"the variable", nullptr, "inbox", "inbox"},
        {"the option", "option", nullptr, "option"},
        {"the option before the variable", "option", "inbox", "option"},
    };
    test::TestFolder folder;
    const fs::path device = folder.Path() / "device";
    const fs::path previous = fs::current_path();
    // The relative names "inbox" and "option" must be resolved against the current folder, so it
    // is moved to the test folder, where the expected absolute paths begin.
    fs::current_path(folder.Path());
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // An empty path stands for no option, which also clears the choice left by the case
        // before.
        SetInfraredOutbox(c.option != nullptr ? fs::path(c.option) : fs::path());
        if (c.environment != nullptr) {
            ::setenv("VELNORA_IR", c.environment, 1);
        } else {
            ::unsetenv("VELNORA_IR");
        }
        const fs::path expected = *c.expected == '\0' ? device / "infrared" : folder.Path() / c.expected;
        EXPECT_EQ(InfraredOutboxFolder(device), expected)
            << "relative folders are taken from where the program ran";
    }
    // The option, the variable and the current folder belong to the whole process and would
    // otherwise change the outcome of tests run later.
    SetInfraredOutbox({});
    ::unsetenv("VELNORA_IR");
    fs::current_path(previous);
}

}  // namespace
}  // namespace vnr::pim
