/*
 * Checks a mutex that processes share by name through a lock file in a folder. The first Create of
 * a name reports ERROR_SUCCESS, later ones report ERROR_ALREADY_EXISTS while some handle stays
 * open, and the name is free again once the last handle is closed, assigned over or lost with its
 * process. The tests therefore read the error code as a probe of whether the name is held, and the
 * lifetime of each handle decides the result.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "ChildProcess.h"
#include "TempFolder.h"
#include "platform/framework/NamedMutex.h"

namespace {

using vnr::NamedMutex;

// Put into the error variable before a call, so that a Create which returns without writing a
// result can be told from one that reports something.
constexpr LONG kUntouched = static_cast<LONG>(0xdeadbeef);

NamedMutex Open(const std::filesystem::path& folder, std::string_view name, LONG& error) {
    error = kUntouched;
    return NamedMutex::Create(folder, name, error);
}

TEST(NamedMutex, FirstHandleCreatesTheMutexAndLaterOnesFindItExisting) {
    TempFolder temp;
    LONG error;
    NamedMutex first = Open(temp.Path(), "/usr/bin/prog", error);
    EXPECT_EQ(error, ERROR_SUCCESS);
    EXPECT_TRUE(first.IsOpen());

    NamedMutex second = Open(temp.Path(), "/usr/bin/prog", error);
    EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(second.IsOpen());
}

TEST(NamedMutex, ExistsWhileAnyHandleIsOpenNotOnlyTheFirst) {
    TempFolder temp;
    LONG error;
    NamedMutex first = Open(temp.Path(), "m", error);
    NamedMutex second = Open(temp.Path(), "m", error);
    ASSERT_EQ(error, ERROR_ALREADY_EXISTS);
    first.Close();
    NamedMutex third = Open(temp.Path(), "m", error);
    EXPECT_EQ(error, ERROR_ALREADY_EXISTS) << "the second handle still holds the mutex";
    second.Close();
    third.Close();
    NamedMutex fourth = Open(temp.Path(), "m", error);
    EXPECT_EQ(error, ERROR_SUCCESS) << "every handle was closed";
}

TEST(NamedMutex, MovedHandleKeepsHoldingAndMovedFromHoldsNothing) {
    TempFolder temp;
    LONG error;
    NamedMutex first = Open(temp.Path(), "m", error);
    NamedMutex moved = std::move(first);
    EXPECT_FALSE(first.IsOpen());
    // The returned handle is a temporary that closes at the end of the statement, so this probe
    // does not go on holding the name. If it did, the last probe would find it existing even after
    // moved is emptied.
    Open(temp.Path(), "m", error);
    EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
    moved = NamedMutex();
    Open(temp.Path(), "m", error);
    EXPECT_EQ(error, ERROR_SUCCESS);
}

TEST(NamedMutex, HolderInAnotherProcessIsSeenAndItsDeathBySigkillReleasesIt) {
    TempFolder temp;
    const auto folder = temp.Path() / "run";
    ChildProcess holder([&](ChildProcess::Link& link) {
        LONG error = kUntouched;
        NamedMutex mutex = NamedMutex::Create(folder, "/opt/app/bin/prog", error);
        link.WriteLine(std::to_string(error));
        link.ReadLine();  // holds until killed
    });
    ASSERT_EQ(holder.ReadLine(), std::to_string(ERROR_SUCCESS));

    LONG error;
    NamedMutex probe = Open(folder, "/opt/app/bin/prog", error);
    EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
    // An open probe would keep the name in existence after the holder dies, and the last check
    // would fail.
    probe.Close();

    holder.Kill();
    NamedMutex after = Open(folder, "/opt/app/bin/prog", error);
    EXPECT_EQ(error, ERROR_SUCCESS) << "the kernel drops a killed holder's lock";
}

TEST(NamedMutex, OfManyProcessesOpeningAtOnceExactlyOneCreatesIt) {
    TempFolder temp;
    constexpr int kProcesses = 12;
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int i = 0; i < kProcesses; ++i) {
        // Nothing is written to the pipe: read returns 0 once every copy of the write end is
        // closed, so each child must drop the copy it inherited or all of them would wait forever.
        children.push_back(std::make_unique<ChildProcess>([&](ChildProcess::Link& link) {
            ::close(gate[1]);
            char c;
            (void)::read(gate[0], &c, 1);  // all start when the gate closes
            LONG error = kUntouched;
            NamedMutex mutex = NamedMutex::Create(temp.Path(), "race", error);
            link.WriteLine(std::to_string(error));
            // Each child keeps its handle until the parent writes or goes away. If it left at
            // once, the name could become free and a later child would also report ERROR_SUCCESS.
            link.ReadLine();
        }));
    }
    ::close(gate[0]);
    ::close(gate[1]);
    int created = 0;
    int found = 0;
    for (auto& child : children) {
        const auto line = child->ReadLine();
        ASSERT_TRUE(line);
        if (*line == std::to_string(ERROR_SUCCESS)) ++created;
        if (*line == std::to_string(ERROR_ALREADY_EXISTS)) ++found;
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(found, kProcesses - 1);
}

TEST(NamedMutex, NamesAreDistinctExactlyAsWritten) {
    TempFolder temp;
    // The long names differ only in the last character, far beyond the 255 bytes a Linux file name
    // may have, so cutting alone would merge them. Likewise 160 slashes, each written as a
    // three-character escape such as %2F, come to 480 characters.
    const std::string longName(4000, 'a');
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"/usr/bin/prog", "/usr/bin/PROG"},  // case counts
        {"a/b", "a%2Fb"},                    // an escape is not the character it stands for
        {"a/b", "a_b"},
        {"a b", "a%20b"},
        {longName + "x", longName + "y"},  // past the hashed cut
        {std::string(160, '/') + "x", std::string(160, '/') + "y"},
    };
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(a.substr(0, 40) + " vs " + b.substr(0, 40));
        LONG error;
        NamedMutex first = Open(temp.Path(), a, error);
        ASSERT_EQ(error, ERROR_SUCCESS);
        // The first handle is still open here, so ERROR_SUCCESS can only mean that the two names
        // use different locks.
        NamedMutex second = Open(temp.Path(), b, error);
        EXPECT_EQ(error, ERROR_SUCCESS);
    }
}

TEST(NamedMutex, LockFileStaysInsideTheFolderWhateverTheName) {
    TempFolder temp;
    const auto folder = temp.Path() / "run";
    const std::vector<std::string> names = {"..",           "../escape",           "/etc/passwd",
                                            "a\nb",         std::string(300, '.'), "x/../../y",
                                            "\xff\xfe bad", std::string(500, '%')};
    for (const auto& name : names) {
        SCOPED_TRACE(name.substr(0, 40));
        const std::string file = NamedMutex::FileNameFor(name);
        EXPECT_EQ(file.find('/'), std::string::npos);
        EXPECT_LE(file.size(), 255u);
        EXPECT_NE(file, ".");
        EXPECT_NE(file, "..");
        LONG error;
        NamedMutex mutex = Open(folder, name, error);
        EXPECT_EQ(error, ERROR_SUCCESS);
        EXPECT_TRUE(std::filesystem::exists(folder / file));
    }
    std::set<std::filesystem::path> outside;
    for (const auto& item : std::filesystem::directory_iterator(temp.Path())) outside.insert(item.path());
    EXPECT_EQ(outside, std::set<std::filesystem::path>{folder});
}

TEST(NamedMutex, FolderIsMadePrivate) {
    TempFolder temp;
    const auto folder = temp.Path() / "device" / "run";
    LONG error;
    NamedMutex mutex = Open(folder, "m", error);
    ASSERT_EQ(error, ERROR_SUCCESS);
    for (const auto& made : {temp.Path() / "device", folder}) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        // The mask leaves just the permission bits. Under the common umask 022 a plain mkdir would
        // give 0755, so both new levels need the tighter mode, not only the last.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
}

TEST(NamedMutex, FailureHoldsNothingAndSaysWhy) {
    TempFolder temp;
    const auto notAFolder = temp.Path() / "file";
    std::ofstream(notAFolder) << "x";
    struct Case {
        std::filesystem::path folder;
        std::string name;
    };
    // The folder is a regular file, then has a regular file as its parent, and lastly the folder
    // is good but the name is empty.
    const std::vector<Case> cases = {{notAFolder, "m"}, {notAFolder / "run", "m"}, {temp.Path(), ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string() + " / " + c.name);
        LONG error;
        NamedMutex mutex = Open(c.folder, c.name, error);
        EXPECT_FALSE(mutex.IsOpen());
        EXPECT_NE(error, ERROR_SUCCESS);
        EXPECT_NE(error, ERROR_ALREADY_EXISTS);
        EXPECT_NE(error, kUntouched);
    }
}

}  // namespace
