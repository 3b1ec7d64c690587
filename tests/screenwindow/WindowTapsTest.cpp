// What a press of the mouse taps: the places it finds are where the pixel
// front end paints them, and where places overlap the last listed wins.
#include <gtest/gtest.h>

#include <set>

#include "platform/screen/TapTargets.h"
#include "platform/screen/pixels/ScreenPainter.h"
#include "platform/screen/PointerTaps.h"

namespace {

using namespace vnr::pixels;
using vnr::screen::ScreenView;
using vnr::screen::TapTarget;
using vnr::screen::TapTargetsOf;
using vnr::screen::TargetKind;
using vnr::screen::WindowView;
using vnr::screen::PlaceAt;

// The kind of place a press at that pixel finds, if any.
std::optional<TargetKind> KindAt(const ScreenView& view, POINT pixel) {
    // PlaceAt returns an index into the list it was given, so the list is held in a local until
    // the kind has been read from it.
    const std::vector<TapTarget> targets = TapTargetsOf(view);
    const auto index = PlaceAt(targets, pixel);
    return index ? std::optional<TargetKind>(targets[*index].kind) : std::nullopt;
}

// The tests treat the right and bottom edges of these rectangles as excluded, so this one ends on
// the last row above the menu bar.
constexpr RECT kFullScreen{0, kNavBarHeight, kScreenWidth, kScreenHeight - kMenuBarHeight};
// The panel is 80 rows high and shares its bottom edge with kFullScreen, so it covers the lowest
// part of a full-screen window.
constexpr RECT kPanel{0, kScreenHeight - kMenuBarHeight - 80, kScreenWidth, kScreenHeight - kMenuBarHeight};

// The three flags are independent, which lets a test ask for combinations such as a full-screen
// window with a close box.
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

// The order of `windows` is kept. Tests with a dialog list it first and read its rectangle back
// through `windows.front()`.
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
    // The box starts inside out, so the first match sets all four edges: with an area from 10 to
    // 20, left starts at 20 and right at 10, and a match at x = 13 gives 13 to 14. With no match
    // left stays at or beyond right, which callers check before using the result.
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

// Every pixel of `area` finds a place of `kind` exactly inside `expected`.
void ExpectPlaces(const ScreenView& view, const RECT& area, const RECT& expected, TargetKind kind) {
    // The comparison works both ways: a pixel inside must find `kind`, and a pixel outside must
    // find another kind or nothing. An empty `expected` therefore demands that no pixel of `area`
    // finds `kind`. The first mismatch ends this helper, but not the test that called it.
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const bool inside =
                x >= expected.left && x < expected.right && y >= expected.top && y < expected.bottom;
            ASSERT_EQ(KindAt(view, POINT{x, y}) == kind, inside) << "pixel " << x << ", " << y;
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
    // An unpainted button gives an inside-out box that contains no pixel, and ExpectPlaces would
    // then accept a bar with no Done place at all.
    ASSERT_LT(button.left, button.right) << "nothing of the button is painted";
    // The whole bar is checked, not just the half that was searched, so a Done place reaching
    // under the title fails too.
    ExpectPlaces(view, bar, button, TargetKind::Done);
}

TEST(WindowTaps, AWindowWithoutDoneHasNoneOnTheNavigationBar) {
    const ScreenView view = Screen({Window(true, false, false)});
    ExpectPlaces(view, RECT{0, 0, kScreenWidth, kNavBarHeight}, RECT{}, TargetKind::Done);
}

TEST(WindowTaps, TheCloseBoxOfADialogsCaptionIsWhereItIsPainted) {
    const ScreenView view = Screen({Window(false, false, true), Window(true, true, false)});
    const Canvas canvas = PaintScreen(view);
    const RECT& r = view.windows.front().rect;
    // For the dialog at {30, 100, 210, 200} this is {31, 101, 209, 116}: fifteen rows, without the
    // window's outermost pixels.
    const RECT caption{r.left + 1, r.top + 1, r.right - 1, r.top + 16};
    // White is left out as well as the bar's colour because the caption's text is white and would
    // otherwise widen the box.
    const RECT box = Around(canvas, caption, [](Colour c) { return c != kTitleBar && c != kWhite; });
    ASSERT_LT(box.left, box.right) << "nothing of the box is painted";
    ExpectPlaces(view, caption, box, TargetKind::Close);
}

TEST(WindowTaps, TheOkButtonOfADialogsCaptionIsWhereItIsPainted) {
    const ScreenView view = Screen({Window(false, true, false), Window(true, true, false)});
    const Canvas canvas = PaintScreen(view);
    const RECT& r = view.windows.front().rect;
    const RECT caption{r.left + 1, r.top + 1, r.right - 1, r.top + 16};
    // Right of the short caption, the white is the button's frame and text.
    const RECT button = Around(canvas, RECT{r.left + 60, caption.top, caption.right, caption.bottom},
                               [](Colour c) { return c == kWhite; });
    ASSERT_LT(button.left, button.right) << "nothing of the button is painted";
    // The button was searched for from x = 90 on, but the check covers the caption from x = 31, so
    // a place that spreads over the title is caught.
    ExpectPlaces(view, caption, button, TargetKind::Done);
}

TEST(WindowTaps, AFullScreenWindowHasNoCloseBoxToTap) {
    const ScreenView view = Screen({Window(true, true, true)});
    // These are the top 16 rows of the full-screen window's own rectangle, the strip where a
    // dialog would have its caption.
    ExpectPlaces(view, RECT{0, kNavBarHeight, kScreenWidth, kNavBarHeight + 16}, RECT{}, TargetKind::Close);
}

TEST(WindowTaps, EachKeyOfTheInputPanelIsWhereItIsPaintedInItsRow) {
    const ScreenView view = Screen({Window(true, true, false)}, true);
    const Canvas canvas = PaintScreen(view);
    const std::vector<TapTarget> targets = TapTargetsOf(view);
    // Many pixel rows cut through the same row of keys and yield the same string, so a set keeps
    // one copy of each.
    std::set<std::u16string> rows;
    for (int y = kPanel.top; y < kPanel.bottom; ++y) {
        std::u16string row;
        for (int x = kPanel.left; x < kPanel.right; ++x) {
            const Colour drawn = canvas.At(x, y);
            const auto index = PlaceAt(targets, POINT{x, y});
            const bool key = index && targets[*index].kind == TargetKind::PanelKey;
            // Only two colours are judged: the panel's face must find no key and white must find
            // one. Pixels of other colours are passed over.
            if (drawn == kFace) {
                ASSERT_FALSE(key) << "the panel between keys, pixel " << x << ", " << y;
            }
            if (drawn == kWhite) {
                ASSERT_TRUE(key) << "a key, pixel " << x << ", " << y;
                const std::u16string& types = targets[*index].text;
                // A key's text is added only when the row does not already end with it, so the
                // many white pixels of one key count once: pixels finding 1, 1, 2 give "12". This
                // relies on neighbouring keys having different texts.
                if (row.size() < types.size() ||
                    row.compare(row.size() - types.size(), types.size(), types) != 0) {
                    row += types;
                }
            }
        }
        // A pixel row that runs between the rows of keys has no white and would add an empty
        // string.
        if (!row.empty()) {
            rows.insert(row);
        }
    }
    // The sets must match exactly, so even one pixel row that misses a key or meets keys in
    // another order adds a string of its own and fails.
    EXPECT_EQ(rows, (std::set<std::u16string>{u"1234567890-=", u"qwertyuiop[]", u"asdfghjkl;'", u"zxcvbnm,./",
                                              u"\b \r"}))
        << "each row's keys from the left, and Backspace, the space bar and Enter";
}

TEST(WindowTaps, APanelThatIsDownHasNoKeys) {
    const ScreenView view = Screen({Window(true, true, false)}, false);
    // Comparing with nullopt is stricter than ruling out a PanelKey: the window under the lowered
    // panel must offer no place here either.
    EXPECT_EQ(KindAt(view, POINT{kPanel.left + 12, kPanel.top + 8}), std::nullopt);
}

TEST(WindowTaps, WherePlacesOverlapThePressFindsTheLastListed) {
    auto place = [](TargetKind kind, RECT rect) {
        TapTarget target;
        target.kind = kind;
        target.rect = rect;
        return target;
    };
    // The control encloses both list items, and the items meet at y = 20 without sharing a row.
    const std::vector<TapTarget> targets = {place(TargetKind::Control, RECT{0, 0, 100, 100}),
                                            place(TargetKind::ListItem, RECT{10, 10, 50, 20}),
                                            place(TargetKind::ListItem, RECT{10, 20, 50, 30})};
    struct Case {
        POINT pixel;
        std::optional<std::size_t> index;
    };
    // The cases sit on the edges: {49, 19} is the last pixel of the first item, {10, 20} already
    // belongs to the second, and {50, 20} is just past the second's right edge and falls back to
    // the control.
    const Case cases[] = {
        {{5, 5}, 0},
        {{10, 10}, 1},
        {{49, 19}, 1},
        {{10, 20}, 2},
        {{50, 20}, 0},
        {{99, 99}, 0},
        {{100, 50}, std::nullopt},
        {{-1, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceAt(targets, c.pixel), c.index) << c.pixel.x << ", " << c.pixel.y;
    }
}

}  // namespace
