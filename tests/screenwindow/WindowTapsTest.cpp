// What a press of the mouse taps: the buttons a tap finds are where the pixel
// front end paints them, and every other pixel taps what lies under it.
#include <gtest/gtest.h>

#include <set>

#include "platform/screen/pixels/ScreenPainter.h"
#include "platform/screen/window/WindowTaps.h"

namespace {

using namespace vnr::pixels;
using vnr::screen::ScreenView;
using vnr::screen::WindowView;
using vnr::screen::window::TapKind;
using vnr::screen::window::TargetAt;

constexpr RECT kFullScreen{0, kNavBarHeight, kScreenWidth, kScreenHeight - kMenuBarHeight};
constexpr RECT kPanel{0, kScreenHeight - kMenuBarHeight - 80, kScreenWidth, kScreenHeight - kMenuBarHeight};

WindowView Window(bool fullScreen, bool done, bool close) {
    WindowView w;
    w.caption = u"Ab";
    w.fullScreen = fullScreen;
    w.doneButton = done;
    w.closeBox = close;
    w.enabled = true;
    w.active = true;
    w.rect = fullScreen ? kFullScreen : RECT{30, 100, 210, 200};
    return w;
}

ScreenView Screen(std::vector<WindowView> windows, bool sipUp = false) {
    ScreenView view;
    view.windows = std::move(windows);
    view.sipUp = sipUp;
    view.sipRect = sipUp ? kPanel : RECT{};
    return view;
}

// The smallest rectangle around the pixels of `area` for which `drawn` holds.
template <typename Drawn>
RECT Around(const Canvas& canvas, const RECT& area, Drawn drawn) {
    RECT box{area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            if (drawn(canvas.At(x, y))) {
                box = RECT{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1)};
            }
        }
    }
    return box;
}

// Every pixel of `area` finds `kind` exactly inside `expected`, else taps the point.
void ExpectTargets(const ScreenView& view, const RECT& area, const RECT& expected, TapKind kind) {
    ASSERT_LT(expected.left, expected.right) << "nothing of the button is painted";
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const bool inside =
                x >= expected.left && x < expected.right && y >= expected.top && y < expected.bottom;
            const auto target = TargetAt(view, POINT{x, y});
            ASSERT_EQ(target.kind, inside ? kind : TapKind::Point) << "pixel " << x << ", " << y;
            if (target.kind == TapKind::Point) {
                ASSERT_EQ(target.point.x, x);
                ASSERT_EQ(target.point.y, y);
            }
        }
    }
}

TEST(WindowTaps, DoneOnTheNavigationBarIsWhereItIsPainted) {
    const ScreenView view = Screen({Window(true, true, false)});
    const Canvas canvas = PaintScreen(view);
    const RECT bar{0, 0, kScreenWidth, kNavBarHeight};
    // Right of the title, everything that is not the bar's colour is the button.
    const RECT button = Around(canvas, RECT{kScreenWidth / 2, 0, kScreenWidth, kNavBarHeight},
                               [](Colour c) { return c != kTitleBar; });
    ExpectTargets(view, bar, button, TapKind::Done);
}

TEST(WindowTaps, AWindowWithoutDoneHasNoneOnTheNavigationBar) {
    const ScreenView view = Screen({Window(true, false, false)});
    ExpectTargets(view, RECT{0, 0, kScreenWidth, kNavBarHeight}, RECT{0, 0, 1, 1}, TapKind::Point);
}

TEST(WindowTaps, TheCloseBoxOfADialogsCaptionIsWhereItIsPainted) {
    const ScreenView view = Screen({Window(false, false, true), Window(true, true, false)});
    const Canvas canvas = PaintScreen(view);
    const RECT& r = view.windows.front().rect;
    const RECT caption{r.left + 1, r.top + 1, r.right - 1, r.top + 16};
    const RECT box = Around(canvas, caption, [](Colour c) { return c != kTitleBar && c != kWhite; });
    ExpectTargets(view, caption, box, TapKind::Close);
}

TEST(WindowTaps, TheOkButtonOfADialogsCaptionIsWhereItIsPainted) {
    const ScreenView view = Screen({Window(false, true, false), Window(true, true, false)});
    const Canvas canvas = PaintScreen(view);
    const RECT& r = view.windows.front().rect;
    const RECT caption{r.left + 1, r.top + 1, r.right - 1, r.top + 16};
    // Right of the short caption, the white is the button's frame and text.
    const RECT button = Around(canvas, RECT{r.left + 60, caption.top, caption.right, caption.bottom},
                               [](Colour c) { return c == kWhite; });
    ExpectTargets(view, caption, button, TapKind::Done);
}

TEST(WindowTaps, AFullScreenWindowHasNoCaptionToTap) {
    const ScreenView view = Screen({Window(true, true, true)});
    ExpectTargets(view, RECT{0, kNavBarHeight, kScreenWidth, kNavBarHeight + 16}, RECT{0, 0, 1, 1},
                  TapKind::Point);
}

TEST(WindowTaps, EachKeyOfTheInputPanelTypesItsCharacterWhereItIsPainted) {
    const ScreenView view = Screen({Window(true, true, false)}, true);
    const Canvas canvas = PaintScreen(view);
    std::set<std::u16string> rows;
    for (int y = kPanel.top; y < kPanel.bottom; ++y) {
        std::u16string row;
        for (int x = kPanel.left; x < kPanel.right; ++x) {
            const Colour drawn = canvas.At(x, y);
            const auto target = TargetAt(view, POINT{x, y});
            if (drawn == kFace) {
                ASSERT_NE(target.kind, TapKind::Key) << "the panel between keys, pixel " << x << ", " << y;
            }
            if (drawn == kWhite) {
                ASSERT_EQ(target.kind, TapKind::Key) << "a key, pixel " << x << ", " << y;
                ASSERT_EQ(target.text.size(), 1u);
                if (row.empty() || row.back() != target.text[0]) {
                    row += target.text;
                }
            }
        }
        if (!row.empty()) {
            rows.insert(row);
        }
    }
    EXPECT_EQ(rows, (std::set<std::u16string>{u"1234567890-=", u"qwertyuiop[]", u"asdfghjkl;'", u"zxcvbnm,./",
                                              u" "}))
        << "each row's keys from the left, and the space bar";
}

TEST(WindowTaps, APanelThatIsDownHasNoKeys) {
    ScreenView view = Screen({Window(true, true, false)}, false);
    const auto target = TargetAt(view, POINT{kPanel.left + 12, kPanel.top + 8});
    EXPECT_EQ(target.kind, TapKind::Point);
}

}  // namespace
