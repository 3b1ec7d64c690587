// What the loop waits on: descriptors and the idle step; and the hooks that
// follow the top-level windows.
#include <gmock/gmock.h>
#include <poll.h>
#include <unistd.h>

#include "DialogFixture.h"
#include "platform/window/WindowHooks.h"

namespace vnr::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

TEST_F(DialogTest, TheLoopRunsADescriptorsCallbackWhenItIsReady) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    char got = 0;
    // The callback posts a message because GetMessageW returns only for one; without it the wait
    // below would not end. ASSERT_EQ leaves just the callback when it fails, and then nothing is
    // posted. Reading the byte also empties the pipe, so the descriptor is no longer ready.
    int source = platform::AddFdSource(fds[0], POLLIN, [&](short) {
        ASSERT_EQ(read(fds[0], &got, 1), 1);
        PostMessageW(nullptr, WM_USER + 7, 0, 0);
    });
    // Written before the loop is entered. The byte stays in the pipe, so the descriptor is ready
    // at the first wait.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    MSG msg{};
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 7));
    EXPECT_EQ(got, 'x');
    // The source goes before the descriptors are closed, so that the loop never waits on a closed
    // number or on one given out again.
    platform::RemoveFdSource(source);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(DialogTest, TheIdleStepRunsOnlyWhenNothingIsQueuedOrToBePainted) {
    HWND dlg = Create(IDD_LABELS);
    std::vector<bool> idleAtEachStep;
    std::vector<UINT> seen;
    int steps = 0;
    // The first step makes both kinds of work, a posted message and an area to paint. The second
    // step may come only after both are done, and it ends the loop. A handler called too early
    // would record false for the queue's idleness.
    platform::SetIdleHandler([&] {
        idleAtEachStep.push_back(platform::QueueIsIdle());
        if (++steps == 1) {
            PostMessageW(dlg, WM_USER, 0, 0);
            InvalidateRect(dlg, nullptr, TRUE);
            return platform::IdleOutcome{true, std::nullopt};
        }
        PostQuitMessage(0);
        return platform::IdleOutcome{true, std::nullopt};
    });
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        seen.push_back(msg.message);
        // Dispatching matters for WM_PAINT: the area stays invalid until the window paints it, and
        // an invalid area would keep the loop from being idle.
        DispatchMessageW(&msg);
    }
    // The handler holds references to this test's locals, so it is taken away before they go.
    platform::SetIdleHandler({});
    // Each also holds for an empty list; the count of steps below rules that out.
    EXPECT_THAT(idleAtEachStep, Each(true));
    EXPECT_EQ(steps, 2);
    EXPECT_NE(std::find(seen.begin(), seen.end(), static_cast<UINT>(WM_USER)), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), static_cast<UINT>(WM_PAINT)), seen.end());
}

// A front end draws only when this count has moved: it must move with every
// message that can change a window, and not while the loop wakes for nothing.
TEST_F(DialogTest, TheCountOfMessagesTakenMovesWithEachMessageAndPaintButNotWithAnEmptyWakeUp) {
    HWND dlg = Create(IDD_LABELS);
    Settle();
    // Taken after Settle, so the messages from creating the dialog are already counted. Later
    // checks are relative to it: unchanged after an empty look and after PM_NOREMOVE, one more for
    // WM_USER, two more once the paint is taken.
    const std::uint64_t settled = platform::MessagesTaken();
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "nothing to take";
    EXPECT_EQ(platform::MessagesTaken(), settled);

    PostMessageW(dlg, WM_USER, 0, 0);
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(platform::MessagesTaken(), settled) << "a look takes nothing";
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(platform::MessagesTaken(), settled + 1);

    // WM_PAINT is not posted but made from the invalid area when nothing else is queued. It counts
    // as one message when taken, and dispatching it adds nothing.
    InvalidateRect(dlg, nullptr, TRUE);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    DispatchMessageW(&msg);
    EXPECT_EQ(platform::MessagesTaken(), settled + 2);
}

TEST_F(DialogTest, TheTopLevelHookHearsEveryChangeOfADialog) {
    std::vector<platform::TopLevelEvent> events;
    HWND dlg = nullptr;
    platform::SetTopLevelHook([&](platform::TopLevelEvent e, HWND h) {
        // Created is reported while Create is still running, before `dlg` has its value. Until
        // then events of any window are let through, and afterwards only those of the dialog.
        if (dlg == nullptr || h == dlg) {
            events.push_back(e);
        }
    });
    dlg = Create(IDD_LAYOUT);
    ShowWindow(dlg, SW_SHOW);
    ShowWindow(dlg, SW_HIDE);
    DestroyWindow(dlg);
    EXPECT_THAT(events, ElementsAre(platform::TopLevelEvent::Created, platform::TopLevelEvent::Shown,
                                    platform::TopLevelEvent::Hidden, platform::TopLevelEvent::Destroyed));
}

TEST_F(DialogTest, BringingAWindowToTheFrontBringsTheWindowsItOwns) {
    HWND owner = Create(IDD_LABELS);
    HWND owned = Create(IDD_PLACED, owner);
    HWND other = Create(IDD_GROUPS);
    ShowWindow(other, SW_SHOW);
    Settle();
    // The list is front to back. Raising the owner turns other, owned, owner into owned, owner,
    // other: the pair moves together and the owned window stays above its owner.
    auto order = [] {
        std::vector<HWND> list;
        for (const platform::TopLevelInfo& info : platform::TopLevelWindows()) {
            list.push_back(info.hwnd);
        }
        return list;
    };
    ASSERT_THAT(order(), ElementsAre(other, owned, owner));
    EXPECT_TRUE(platform::BringToFront(owner));
    EXPECT_THAT(order(), ElementsAre(owned, owner, other));
    EXPECT_EQ(GetActiveWindow(), owned) << "the frontmost of them is the active one";
    // A control inside a dialog is not a top-level window, so it cannot be raised and the call
    // says so.
    EXPECT_FALSE(platform::BringToFront(GetDlgItem(owner, IDC_TAPPABLE)));
}

TEST_F(DialogTest, TheFrontEndHearsOfEveryWindowBroughtToTheFrontAndOfNoOther) {
    HWND owner = Create(IDD_LABELS);
    HWND other = Create(IDD_GROUPS);
    ShowWindow(other, SW_SHOW);
    Settle();
    std::vector<HWND> heard;
    // Of the four calls below, two must be heard. The one for a control fails and is not reported,
    // and the last comes after the hook has been emptied.
    platform::SetBroughtToFrontHook([&heard](HWND hwnd) { heard.push_back(hwnd); });
    EXPECT_TRUE(platform::BringToFront(owner));
    EXPECT_FALSE(platform::BringToFront(GetDlgItem(owner, IDC_TAPPABLE)));
    EXPECT_TRUE(platform::BringToFront(other));
    platform::SetBroughtToFrontHook({});
    EXPECT_TRUE(platform::BringToFront(owner));
    EXPECT_THAT(heard, ElementsAre(owner, other));
}

TEST_F(DialogTest, BringingAWindowToTheFrontActivatesItWhenWhatItOwnsIsHidden) {
    HWND owner = Create(IDD_LABELS);
    HWND owned = Create(IDD_PLACED, owner);
    HWND other = Create(IDD_GROUPS);
    ShowWindow(other, SW_SHOW);
    ShowWindow(owned, SW_HIDE);
    Settle();
    // The owner must not be active beforehand, or the check after raising it would prove nothing.
    // With its owned window hidden, the owner itself becomes the active one, not the window above
    // it.
    ASSERT_EQ(GetActiveWindow(), other);
    EXPECT_TRUE(platform::BringToFront(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_FALSE(IsWindowVisible(owned)) << "raising shows nothing that was hidden";
}

}  // namespace
}  // namespace vnr::test
