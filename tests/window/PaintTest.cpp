// WM_PAINT: made only when a window needs painting and the queue is empty;
// closing or moving a window invalidates what it uncovers below; a control's
// new text invalidates that control alone.
#include <gmock/gmock.h>

#include "DialogFixture.h"

namespace vnr::test {
namespace {

// Gives each test a painted label dialog with nothing pending, so that any later paint or invalid
// area comes from the test itself.
class PaintTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        main = Create(IDD_LABELS);
        Settle();
        // Drops the messages of the creation and the first paint, so that PaintsOf starts from
        // zero.
        received.clear();
    }

    // Counts paints already delivered. A window that is only invalid does not count yet, so a test
    // calls Settle first.
    int PaintsOf(HWND hwnd) const {
        int n = 0;
        for (const Received& r : received) {
            n += r.hwnd == hwnd && r.message == WM_PAINT ? 1 : 0;
        }
        return n;
    }

    // With a null rectangle and no erase, GetUpdateRect only asks and validates nothing, so the
    // check can be repeated without changing the outcome.
    bool NeedsPaint(HWND hwnd) const { return GetUpdateRect(hwnd, nullptr, FALSE) != FALSE; }

    HWND main = nullptr;
};

TEST_F(PaintTest, PostedMessagesComeBeforeThePaint) {
    PostMessageW(main, WM_USER, 0, 0);
    // Invalidating posts no message. PeekMessageW makes the WM_PAINT itself, once the posted
    // WM_USER has left the queue.
    InvalidateRect(main, nullptr, TRUE);
    MSG first{};
    MSG second{};
    ASSERT_TRUE(PeekMessageW(&first, nullptr, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&second, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(first.message, static_cast<UINT>(WM_USER));
    EXPECT_EQ(second.message, static_cast<UINT>(WM_PAINT));
    EXPECT_EQ(second.hwnd, main);
}

TEST_F(PaintTest, BeginPaintHandsOverTheInvalidPartAndValidatesIt) {
    RECT part{10, 20, 30, 40};
    InvalidateRect(main, &part, TRUE);
    PAINTSTRUCT ps{};
    BeginPaint(main, &ps);
    EndPaint(main, &ps);
    EXPECT_EQ(ps.rcPaint, part);
    EXPECT_FALSE(NeedsPaint(main));
}

TEST_F(PaintTest, AHiddenWindowIsNotPainted) {
    ShowWindow(main, SW_HIDE);
    InvalidateRect(main, nullptr, TRUE);
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(PaintTest, ADialogOverAWindowRepaintsItOnlyWhenItCloses) {
    HWND over = Create(IDD_LAYOUT, main);
    ShowWindow(over, SW_SHOW);
    Settle();
    EXPECT_EQ(PaintsOf(main), 0) << "opening a dialog over the window does not repaint it";
    RECT overRect{};
    GetWindowRect(over, &overRect);
    DestroyWindow(over);
    RECT update{};
    // Read before the next Settle, whose paint would validate the area and leave nothing to
    // compare.
    ASSERT_TRUE(GetUpdateRect(main, &update, FALSE));
    // The dialog's rectangle is in screen coordinates and the update area in client ones, so the
    // window's client origin is subtracted.
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    EXPECT_EQ(update, (RECT{overRect.left - origin.x, overRect.top - origin.y, overRect.right - origin.x,
                            overRect.bottom - origin.y}))
        << "exactly what the dialog covered";
    Settle();
    EXPECT_EQ(PaintsOf(main), 1);
}

TEST_F(PaintTest, MovingAWindowRepaintsWhatItUncovers) {
    HWND over = Create(IDD_LAYOUT, main);
    ShowWindow(over, SW_SHOW);
    Settle();
    EXPECT_FALSE(NeedsPaint(main));
    // Shrinks the dialog to 10 by 10, which frees most of the area it covered. No Settle follows,
    // as that would paint the area away.
    MoveWindow(over, 0, 0, 10, 10, TRUE);
    EXPECT_TRUE(NeedsPaint(main));
}

TEST_F(PaintTest, AControlsNewTextRepaintsThatControlAlone) {
    HWND label = GetDlgItem(main, IDC_TAPPABLE);
    SetWindowTextW(label, u"New text");
    EXPECT_TRUE(NeedsPaint(label));
    EXPECT_FALSE(NeedsPaint(main));
    EXPECT_FALSE(NeedsPaint(GetDlgItem(main, IDC_PLAIN)));
}

TEST_F(PaintTest, AWindowWhosePaintSetsItsLabelsIsPaintedOnce) {
    handler = [](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_PAINT) {
            return std::nullopt;
        }
        PAINTSTRUCT ps{};
        BeginPaint(hwnd, &ps);
        // New text invalidates the labels in the middle of their parent's paint. If it invalidated
        // the parent too, each paint would ask for another, and Settle would never see an empty
        // queue.
        SetDlgItemTextW(hwnd, IDC_TAPPABLE, u"refilled");
        SetDlgItemTextW(hwnd, IDC_PLAIN, u"refilled");
        EndPaint(hwnd, &ps);
        return 0;
    };
    InvalidateRect(main, nullptr, TRUE);
    Settle();
    EXPECT_EQ(PaintsOf(main), 1);
    EXPECT_FALSE(NeedsPaint(GetDlgItem(main, IDC_TAPPABLE)));
}

}  // namespace
}  // namespace vnr::test
