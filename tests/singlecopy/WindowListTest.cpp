/*
 * Checks the files in which a running process lists its windows: their text form, whether the
 * process named in them still runs, rewrites, and the search for windows of one program. Most of
 * the list tests put files into a TempFolder, through WindowList or by hand, and read the folder
 * back with EnumerateListedWindows. Where another process is needed a child is forked, and its
 * result comes as an exit status or as a line over a ChildProcess link, sent after it has
 * published or locked.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

#include "ChildProcess.h"
#include "TempFolder.h"
#include "platform/framework/WindowList.h"

namespace {

using vnr::ListedWindow;
using vnr::ProcessIdentity;
using vnr::WindowEntry;
using vnr::WindowList;

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A process id that no process has now: a child that has exited and been
// reaped.
pid_t DeadPid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    // An exited child keeps its id as a zombie until waitpid reaps it; before that the id is still
    // taken.
    int status;
    ::waitpid(pid, &status, 0);
    return pid;
}

std::vector<std::uint64_t> Windows(const std::vector<WindowEntry>& entries) {
    std::vector<std::uint64_t> windows;
    for (const auto& entry : entries) windows.push_back(entry.window.window);
    return windows;
}

TEST(ProcessIdentity, CurrentProcessIsRunningUntilItsStartTimeDiffers) {
    ProcessIdentity self = vnr::CurrentProcess();
    EXPECT_EQ(self.pid, ::getpid());
    EXPECT_NE(self.startTime, 0u);
    EXPECT_EQ(self.programFile, std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_TRUE(vnr::IsRunning(self));

    ProcessIdentity reused = self;
    // Id and program file stay those of this running process, so the start time alone must decide.
    reused.startTime += 1;
    EXPECT_FALSE(vnr::IsRunning(reused)) << "same id, another process";

    ProcessIdentity dead = self;
    dead.pid = DeadPid();
    EXPECT_FALSE(vnr::IsRunning(dead));
}

TEST(ProcessIdentity, StartTimeIsReadPastACommandNameWithSpacesAndParentheses) {
    // In /proc/PID/stat the kernel puts the command name in parentheses among fields split by
    // spaces. With this name, a reader that stops at the first closing parenthesis takes a wrong
    // field as the start time.
    ChildProcess child([](ChildProcess::Link& link) {
        ::prctl(PR_SET_NAME, "x) 1 2 3 (y", 0, 0, 0);
        link.WriteLine("named");
        link.ReadLine();
    });
    ASSERT_EQ(child.ReadLine(), "named");
    const auto childStart = vnr::ProcessStartTime(child.Pid());
    const auto ownStart = vnr::ProcessStartTime(::getpid());
    ASSERT_TRUE(childStart);
    ASSERT_TRUE(ownStart);
    double uptime = 0;
    std::ifstream("/proc/uptime") >> uptime;
    // Seconds since boot become clock ticks, the unit of start times. The cast cuts off the
    // fraction and the added 1 makes up for it: 12.34 s at 100 ticks a second gives 1234, then
    // 1235.
    const auto now = static_cast<std::uint64_t>(uptime * static_cast<double>(::sysconf(_SC_CLK_TCK))) + 1;
    EXPECT_GE(*childStart, *ownStart) << "the child started after this process";
    EXPECT_LE(*childStart, now) << "a start time is never in the future";
}

TEST(WindowListFile, RoundTripsAnyProgramFile) {
    // The names hold what a line-based format could trip on: a space, the percent sign of its
    // escapes, line breaks that would split the exe line, and a byte that is not valid UTF-8.
    const std::vector<std::string> files = {"/usr/bin/prog", "/with space/and%percent", "/line\nbreak/\r\t",
                                            "/utf8/\xc3\xa9t\xc3\xa9", "/bytes/\xff\x01"};
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        const ProcessIdentity process{1234, 987654321, file};
        // The second window has the first as its owner, so a mix-up of id and owner would show.
        const std::vector<ListedWindow> windows = {{7, 0}, {8, 7}};
        const auto parsed = vnr::ParseWindowList(vnr::FormatWindowList(process, windows));
        ASSERT_TRUE(parsed);
        ASSERT_EQ(parsed->size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ((*parsed)[i].process.pid, 1234);
            EXPECT_EQ((*parsed)[i].process.startTime, 987654321u);
            EXPECT_EQ((*parsed)[i].process.programFile, file);
            EXPECT_EQ((*parsed)[i].window.window, windows[i].window);
            EXPECT_EQ((*parsed)[i].window.owner, windows[i].owner);
        }
    }
}

TEST(WindowListFile, RefusesAnythingButAWholeWellFormedList) {
    // Four header lines in fixed order, then a line per window with its id and owner. Owner 0 is
    // accepted here, while window 0 is refused below.
    const std::string good = "velnora-windows 1\npid 5\nstart 9\nexe /p\nwindow 3 0\n";
    ASSERT_TRUE(vnr::ParseWindowList(good));
    // Apart from the empty text, these depart from the good list in one place. %2 ends after one
    // digit and %zz has no hexadecimal digits; the last entry has the right lines with pid and
    // start swapped, so order counts too.
    const std::vector<std::string> bad = {
        "",
        good.substr(0, good.size() - 1),  // cut short
        "velnora-windows 2\npid 5\nstart 9\nexe /p\nwindow 3 0\n",
        "velnora-windows 1\npid 0\nstart 9\nexe /p\nwindow 3 0\n",
        "velnora-windows 1\npid -5\nstart 9\nexe /p\nwindow 3 0\n",
        "velnora-windows 1\npid 5x\nstart 9\nexe /p\nwindow 3 0\n",
        "velnora-windows 1\npid 5\nstart\nexe /p\nwindow 3 0\n",
        "velnora-windows 1\npid 5\nstart 9\nexe \nwindow 3 0\n",
        "velnora-windows 1\npid 5\nstart 9\nexe /p%2\nwindow 3 0\n",
        "velnora-windows 1\npid 5\nstart 9\nexe /p%zz\nwindow 3 0\n",
        "velnora-windows 1\npid 5\nstart 9\nexe /p\nwindow 0 0\n",
        "velnora-windows 1\npid 5\nstart 9\nexe /p\nwindow 3\n",
        "velnora-windows 1\npid 5\nstart 9\nexe /p\nwindow 3 0 1\n",
        "velnora-windows 1\npid 5\nstart 9\nexe /p\nwindow 3 0\nextra\n",
        "velnora-windows 1\nstart 9\npid 5\nexe /p\nwindow 3 0\n",
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(vnr::ParseWindowList(text));
    }
}

TEST(WindowList, PublishedWindowsAreEnumeratedTopmostFirstAndRemovedAtTheEnd) {
    TempFolder temp;
    {
        // The inner block ends the list's life before the last checks, as its destructor has to
        // remove the file.
        WindowList list(temp.Path(), vnr::CurrentProcess());
        ASSERT_TRUE(list.Publish({{11, 0}, {12, 11}}));
        EXPECT_EQ(Windows(vnr::EnumerateListedWindows(temp.Path())), (std::vector<std::uint64_t>{11, 12}));
        // A second Publish replaces the whole list instead of adding to it. Window 12 keeps 11 as
        // its owner though 11 is no longer listed.
        ASSERT_TRUE(list.Publish({{12, 11}}));
        EXPECT_EQ(Windows(vnr::EnumerateListedWindows(temp.Path())), (std::vector<std::uint64_t>{12}));
    }
    EXPECT_TRUE(vnr::EnumerateListedWindows(temp.Path()).empty());
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path())) << "no list or temporary file is left";
}

// A rewrite that cannot be written whole (here a file size limit stops it
// half-way, as a full disk can) leaves the list before, so that a copy
// starting then still finds the running one.
TEST(WindowList, ARewriteThatFailsHalfWayLeavesTheListBefore) {
    TempFolder temp;
    // The size limit and the ignored signal hold for a whole process, so a child takes them on and
    // the test runner stays as it was.
    const pid_t pid = ::fork();
    if (pid == 0) {
        WindowList list(temp.Path(), vnr::CurrentProcess());
        if (!list.Publish({{11, 0}})) ::_exit(10);
        const auto size = std::filesystem::file_size(temp.Path() / WindowList::FileNameFor(::getpid()));
        // A write past the limit raises SIGXFSZ, which kills the process by default; with the
        // signal ignored, the write fails with an error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        // Eight bytes above the present size let a rewrite begin but not finish: the 40 windows
        // from 20 to 59 need far more.
        const rlimit limit{static_cast<rlim_t>(size + 8), RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(11);
        std::vector<ListedWindow> many;
        for (std::uint64_t w = 20; w < 60; ++w) many.push_back({w, 0});
        if (list.Publish(many)) ::_exit(12);
        // Read in the child, while its process still runs; after its exit the list would count as
        // stale.
        const std::vector<WindowEntry> seen = vnr::EnumerateListedWindows(temp.Path());
        ::_exit(Windows(seen) == std::vector<std::uint64_t>{11} ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: first list, 11: limit, 12: the rewrite succeeded, 13: the list "
                                         "before is gone";
}

// A list is rewritten in place as windows come and go; a reader at any moment
// finds the list before or after, never a part of one (which would hide the
// running copy from a copy starting then).
TEST(WindowList, ARewriteIsNeverSeenHalfWay) {
    TempFolder temp;
    std::vector<ListedWindow> many;
    for (std::uint64_t window = 1; window <= 40; ++window) many.push_back({window, window - 1});
    const std::vector<ListedWindow> one = {{99, 0}};
    WindowList list(temp.Path(), vnr::CurrentProcess());
    ASSERT_TRUE(list.Publish(many));

    std::atomic<bool> stop{false};
    std::atomic<int> failedWrites{0};
    // Nothing between here and the join may leave the test early: destroying a thread that is not
    // yet joined ends the whole program.
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            if (!list.Publish(i % 2 == 0 ? one : many)) ++failedWrites;
        }
    });
    int torn = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::size_t seen = vnr::EnumerateListedWindows(temp.Path()).size();
        // A count of 0 means that no list was found, and one between 1 and 40 that a list was cut
        // short.
        if (seen != one.size() && seen != many.size()) ++torn;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0) << "reads that found no list or a part of one";
    EXPECT_EQ(failedWrites, 0);
}

// A process stopped while it rewrites its list holds the list's lock; the
// lists are still read, without that one, instead of waiting with it.
TEST(WindowList, AListLockedForGoodIsPassedOver) {
    TempFolder temp;
    WindowList list(temp.Path(), vnr::CurrentProcess());
    ASSERT_TRUE(list.Publish({{7, 0}}));
    ChildProcess other([&temp](ChildProcess::Link& link) {
        WindowList mine(temp.Path(), vnr::CurrentProcess());
        mine.Publish({{8, 0}});
        // The lock belongs to this open descriptor, which stays open while the child waits in
        // ReadLine, so it lasts through the parent's checks.
        const int fd = ::open((temp.Path() / WindowList::FileNameFor(::getpid())).c_str(), O_RDONLY);
        link.WriteLine(fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? "locked" : "failed");
        link.ReadLine();
    });
    ASSERT_EQ(other.ReadLine(), "locked");
    // The other process still runs and has published its list, so window 8 is missing because of
    // the lock alone.
    EXPECT_EQ(Windows(vnr::EnumerateListedWindows(temp.Path())), (std::vector<std::uint64_t>{7}));
    EXPECT_TRUE(list.Publish({{9, 0}})) << "a rewrite of another list is not held up";
}

TEST(WindowList, StaleAndForeignListsAreIgnored) {
    TempFolder temp;
    const ProcessIdentity self = vnr::CurrentProcess();
    const pid_t dead = DeadPid();
    // fileFor goes into the file name and process into the text; a list is seen when both name the
    // same running process.
    struct Case {
        const char* what;
        pid_t fileFor;
        ProcessIdentity process;
        bool seen;
    };
    const std::vector<Case> cases = {
        {"live process", self.pid, self, true},
        {"dead process", dead, {dead, self.startTime, self.programFile}, false},
        {"reused id", self.pid, {self.pid, self.startTime + 1, self.programFile}, false},
        {"names another process", dead, self, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto folder = temp.Path() / c.what;
        std::filesystem::create_directory(folder);
        WriteFile(folder / WindowList::FileNameFor(c.fileFor), vnr::FormatWindowList(c.process, {{5, 0}}));
        EXPECT_EQ(vnr::EnumerateListedWindows(folder).size(), c.seen ? 1u : 0u);
    }
}

TEST(WindowList, UnreadableOrUnrelatedFilesDoNotHideGoodLists) {
    TempFolder temp;
    const ProcessIdentity self = vnr::CurrentProcess();
    WriteFile(temp.Path() / "windows-1", "garbage");
    // A good list of this running process, so the file name alone must rule it out.
    WriteFile(temp.Path() / "windows-x", vnr::FormatWindowList(self, {{1, 0}}));
    WriteFile(temp.Path() / "mutex-abc", "");
    std::filesystem::create_directory(temp.Path() / "windows-2");
    WindowList list(temp.Path(), self);
    ASSERT_TRUE(list.Publish({{9, 0}}));
    EXPECT_EQ(Windows(vnr::EnumerateListedWindows(temp.Path())), (std::vector<std::uint64_t>{9}));
}

TEST(SameProgramFile, ComparesWithoutRegardToCase) {
    struct Case {
        std::string a;
        std::string b;
        bool same;
    };
    // Case is folded beyond ASCII where the names are valid UTF-8, and a trailing slash makes a
    // different name.
    const std::vector<Case> cases = {
        {"/usr/bin/prog", "/usr/bin/prog", true},
        {"/usr/bin/prog", "/USR/BIN/Prog", true},
        {"/opt/\xc3\xa9t\xc3\xa9/prog", "/opt/\xc3\x89T\xc3\x89/PROG", true},  // e-acute in both cases
        {"/usr/bin/prog", "/usr/bin/prog2", false},
        {"/usr/bin/prog", "/usr/bin/prog/", false},
        {"/usr/bin/prog", "/usr/lib/prog", false},
        {"/x/\xff", "/x/\xfe", false},  // not text: only equal bytes match
        {"/x/\xff", "/x/\xff", true},
        {"", "/usr/bin/prog", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        EXPECT_EQ(vnr::SameProgramFile(c.a, c.b), c.same);
        EXPECT_EQ(vnr::SameProgramFile(c.b, c.a), c.same);
    }
}

TEST(FindWindowsOfProgram, TakesOtherProcessesOfTheSameProgramInAnyCase) {
    TempFolder temp;
    const ProcessIdentity self = vnr::CurrentProcess();
    // The child's function copies programFile and window, which end with this call, and refers to
    // temp, which outlives the children.
    auto listIn = [&](const std::string& programFile, std::uint64_t window) {
        return std::make_unique<ChildProcess>([&temp, programFile, window](ChildProcess::Link& link) {
            ProcessIdentity me = vnr::CurrentProcess();
            me.programFile = programFile;
            WindowList list(temp.Path(), me);
            list.Publish({{window, 0}});
            link.WriteLine("listed");
            link.ReadLine();
        });
    };
    auto other = listIn("/opt/Velnora/PROG", 21);
    auto unrelated = listIn("/opt/velnora/other", 22);
    ASSERT_EQ(other->ReadLine(), "listed");
    ASSERT_EQ(unrelated->ReadLine(), "listed");
    WindowList mine(temp.Path(), {self.pid, self.startTime, "/opt/velnora/prog"});
    ASSERT_TRUE(mine.Publish({{23, 0}}));

    // Of the three lists, 22 drops out as another program and 23 by the process id passed in. That
    // leaves 21, whose path differs in case.
    const auto found = vnr::FindWindowsOfProgram(temp.Path(), "/opt/velnora/prog", self.pid);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].process.pid, other->Pid());
    EXPECT_EQ(found[0].window.window, 21u);

    other->Kill();
    EXPECT_TRUE(vnr::FindWindowsOfProgram(temp.Path(), "/opt/velnora/prog", self.pid).empty())
        << "a killed copy's list is left behind but stale";
}

}  // namespace
