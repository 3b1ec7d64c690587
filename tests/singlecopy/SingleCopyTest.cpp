/*
 * Checks what a starting copy decides when another may be running, and the service through which
 * the running one answers. CheckSingleCopy tries for the mutex; if it is taken, it looks for a
 * listed window of the same program and sends a front request, waiting between tries. The request
 * only has to reach the other copy's socket, so the tests run Check first and let the child serve
 * afterwards. Waits go to a recorder and take no real time.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "ChildProcess.h"
#include "RunningCopy.h"
#include "TempFolder.h"
#include "platform/framework/SingleCopy.h"
#include "platform/framework/SingleCopyThread.h"

namespace {

using vnr::CopyCheck;
using vnr::ListedWindow;
using vnr::NamedMutex;
using vnr::ProcessIdentity;
using vnr::SingleCopyService;

constexpr const char* kProgram = "/opt/velnora/bin/vnr";

ProcessIdentity Self() {
    ProcessIdentity self = vnr::CurrentProcess();
    self.programFile = kProgram;
    return self;
}

// Stands in for Sleep: records the thread's priority during each wait, and
// may act on a given wait.
struct WaitRecorder {
    std::vector<int> priorities;
    std::vector<DWORD> durations;
    std::function<void(int)> onWait;

    std::function<void(DWORD)> Function() {
        // The function keeps a pointer to this recorder, so the recorder must stay in place while
        // it is used. The priority is stored before onWait runs, which makes the vector's size the
        // number of the current wait, starting at 1.
        return [this](DWORD ms) {
            priorities.push_back(GetThreadPriority(GetCurrentThread()));
            durations.push_back(ms);
            if (onWait) onWait(static_cast<int>(priorities.size()));
        };
    }
};

class SingleCopyCheck : public ::testing::Test {
protected:
    // A level other than normal shows whether Check restores the earlier priority or merely sets
    // the normal one.
    void SetUp() override { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL); }
    void TearDown() override { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL); }

    CopyCheck Check() { return vnr::CheckSingleCopy(m_run, Self(), m_mutex, m_waits.Function()); }

    bool MutexIsHeldBySomeone() {
        LONG error;
        NamedMutex probe = NamedMutex::Create(m_run, kProgram, error);
        return error == ERROR_ALREADY_EXISTS;
    }

    TempFolder m_temp;
    // Initialised from m_temp, so it must be declared after it; m_mutex follows and is therefore
    // closed before m_temp is destroyed.
    std::filesystem::path m_run = m_temp.Path() / "device" / "run";
    NamedMutex m_mutex;
    WaitRecorder m_waits;
};

TEST_F(SingleCopyCheck, FirstCopyStartsAtOnceAndHoldsTheMutex) {
    EXPECT_EQ(Check(), CopyCheck::Start);
    EXPECT_TRUE(m_waits.priorities.empty());
    EXPECT_TRUE(m_mutex.IsOpen());
    EXPECT_TRUE(MutexIsHeldBySomeone());
}

TEST_F(SingleCopyCheck, RunningCopyWithAWindowIsBroughtToTheFrontAndThisCopyEnds) {
    // The program file differs from kProgram only in case, so finding the window shows that files
    // are compared without regard to case, unlike mutex names.
    RunningCopy running(m_run, kProgram, "/OPT/Velnora/BIN/VNR");
    running.Command("list 50 51:50");
    EXPECT_EQ(Check(), CopyCheck::AnotherCopyRuns);
    EXPECT_TRUE(m_waits.priorities.empty()) << "found on the first try";
    EXPECT_EQ(running.Serve(), std::vector<std::string>{"front 50"}) << "the first listed window, once";
}

TEST_F(SingleCopyCheck, WindowThatAppearsDuringTheWaitsIsFoundOnTheNextTry) {
    RunningCopy running(m_run, kProgram, kProgram);
    // The first two tries find nothing, the second wait publishes 64, and the third try sends the
    // request, hence two waits. Command returns only after the list is published.
    m_waits.onWait = [&](int wait) {
        if (wait == 2) running.Command("list 64");
    };
    EXPECT_EQ(Check(), CopyCheck::AnotherCopyRuns);
    EXPECT_EQ(m_waits.priorities.size(), 2u);
    EXPECT_EQ(running.Serve(), std::vector<std::string>{"front 64"});
}

TEST_F(SingleCopyCheck, WithoutAReachableWindowThisCopyStartsAfterThreeIdleWaits) {
    struct Case {
        const char* what;
        std::string programFile;
        std::string command;
    };
    const std::vector<Case> cases = {
        {"no window", kProgram, ""},
        {"a window of another program", "/opt/velnora/bin/vnr-reg", "list 70"},
        {"a listed window nobody serves", kProgram, "bare 71"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_waits = {};
        // The mutex taken in the previous round must go before the new copy starts, or that copy
        // would find it existing and report a failed start.
        m_mutex.Close();
        RunningCopy running(m_run, kProgram, c.programFile);
        if (!c.command.empty()) running.Command(c.command);

        EXPECT_EQ(Check(), CopyCheck::Start);
        EXPECT_EQ(m_waits.priorities, std::vector<int>(vnr::kSingleCopyTries, THREAD_PRIORITY_IDLE));
        EXPECT_EQ(m_waits.durations, std::vector<DWORD>(vnr::kSingleCopyTries, 1000));
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL) << "priority restored";
        EXPECT_TRUE(running.Serve().empty());

        // With the other holder gone, a mutex that still exists can only be the one in m_mutex.
        running.Kill();
        EXPECT_TRUE(MutexIsHeldBySomeone()) << "this copy now holds the mutex for a later one";
    }
}

TEST_F(SingleCopyCheck, MutexThatCannotBeMadeLetsTheProgramStart) {
    std::filesystem::create_directories(m_run.parent_path());
    std::ofstream(m_run) << "not a folder";
    EXPECT_EQ(Check(), CopyCheck::Start);
    EXPECT_TRUE(m_waits.priorities.empty());
    EXPECT_FALSE(m_mutex.IsOpen());
}

TEST(ThreadPriority, IsModelledForTheCallingThreadOnly) {
    const HANDLE self = GetCurrentThread();
    EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_IDLE));
    EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_IDLE);
    const std::vector<int> refused = {THREAD_PRIORITY_TIME_CRITICAL - 1, THREAD_PRIORITY_IDLE + 1, -15, 15};
    // Each refused level must leave the idle level set above unchanged.
    for (int level : refused) {
        EXPECT_FALSE(SetThreadPriority(self, level)) << level;
        EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_IDLE);
    }
    int other = 0;
    EXPECT_FALSE(SetThreadPriority(&other, THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(GetThreadPriority(&other), THREAD_PRIORITY_ERROR_RETURN);
    EXPECT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_NORMAL));
}

TEST(SingleCopyServiceTest, BringsOnlyWindowsItListsAndWithdrawsWhenStopped) {
    TempFolder temp;
    std::vector<std::uint64_t> brought;
    const ProcessIdentity self = Self();
    SingleCopyService service(temp.Path(), self, [&](std::uint64_t window) { brought.push_back(window); });
    ASSERT_GE(service.Descriptor(), 0);
    service.PublishWindows({{5, 0}, {6, 5}});
    ASSERT_EQ(vnr::EnumerateListedWindows(temp.Path()).size(), 2u);

    for (std::uint64_t window : {6, 7, 5}) {
        // Delivered says only that the datagram reached the socket; whether the window is listed
        // is decided on the service's side, so 7 is delivered too and then ignored.
        EXPECT_EQ(vnr::SendFrontRequest(temp.Path(), self.pid, window), vnr::FrontRequestResult::Delivered);
    }
    service.ServeRequests();
    EXPECT_EQ(brought, (std::vector<std::uint64_t>{6, 5})) << "7 is not one of its windows";

    // Publishing replaces the whole list, so 5 is no longer accepted although it was before.
    service.PublishWindows({{6, 0}});
    brought.clear();
    vnr::SendFrontRequest(temp.Path(), self.pid, 5);
    service.ServeRequests();
    EXPECT_TRUE(brought.empty()) << "5 has been destroyed";

    service.Stop();
    EXPECT_TRUE(vnr::EnumerateListedWindows(temp.Path()).empty());
    EXPECT_EQ(vnr::SendFrontRequest(temp.Path(), self.pid, 6), vnr::FrontRequestResult::NoListener);
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
}

}  // namespace
