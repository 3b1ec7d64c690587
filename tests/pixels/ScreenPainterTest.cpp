// The painted screen, from screen models made by the tests: what each part
// of the screen shows, and that it stays in its place.
#include <gtest/gtest.h>

#include "platform/screen/pixels/PixelFont.h"
#include "platform/screen/pixels/ScreenPainter.h"
#include "platform/shell/ShellNotice.h"
#include "platform/window/Resources.h"
#include "platform/window/WinConst.h"
#include "platform/window/Window.h"
#include "res/resource.h"

using namespace vnr::pixels;
using vnr::screen::ControlView;
using vnr::screen::ScreenView;
using vnr::screen::WindowView;

namespace {

// The area left to a window between the two bars. As with the other rectangles here, right and
// bottom are exclusive: the last row inside is kScreenHeight - kMenuBarHeight - 1.
constexpr RECT kFullScreen{0, kNavBarHeight, kScreenWidth, kScreenHeight - kMenuBarHeight};

// The starting point for the tests' windows, whose fields they then change: a plain dialog is made
// by clearing fullScreen and giving it a smaller rect. doneButton stays true unless a test clears
// it as well.
WindowView FullScreenWindow(std::u16string caption, std::vector<ControlView> controls = {}) {
    WindowView w;
    w.caption = std::move(caption);
    w.fullScreen = true;
    w.doneButton = true;
    w.enabled = true;
    w.rect = kFullScreen;
    w.controls = std::move(controls);
    return w;
}

// Both the style bits and the separate visible and enabled flags are set, as the model carries
// each on its own. The rect is in screen coordinates: the tests read the canvas back at the same
// rect.
ControlView Control(std::string className, std::u16string text, RECT rect, DWORD style) {
    ControlView c;
    c.className = std::move(className);
    c.text = std::move(text);
    c.rect = rect;
    c.style = WS_CHILD | WS_VISIBLE | style;
    c.visible = true;
    c.enabled = true;
    return c;
}

// Counts exact matches of the colour, with the right and bottom edges left out. A pixel of a
// nearby shade adds nothing, so the limits in the tests speak of pure ink or pure background.
int Count(const Canvas& canvas, const RECT& area, Colour colour) {
    int count = 0;
    for (LONG y = area.top; y < area.bottom; ++y) {
        for (LONG x = area.left; x < area.right; ++x) {
            count += canvas.At(x, y) == colour;
        }
    }
    return count;
}

// The pixels of an area, to compare two drawings of it.
std::vector<Colour> Area(const Canvas& canvas, const RECT& area) {
    // Row by row from the top left, so two areas are equal when they have the same number of
    // pixels and each pixel matches in turn. The position on the screen is not part of the result.
    std::vector<Colour> pixels;
    for (LONG y = area.top; y < area.bottom; ++y) {
        for (LONG x = area.left; x < area.right; ++x) {
            pixels.push_back(canvas.At(x, y));
        }
    }
    return pixels;
}

// Paints a full-screen window holding a single static, so that black found below the navigation
// bar can be put down to its text.
Canvas OneStatic(std::u16string text, RECT rect, DWORD style) {
    ScreenView view;
    view.windows.push_back(FullScreenWindow(u"Card", {Control("Static", std::move(text), rect, style)}));
    return PaintScreen(view);
}

}  // namespace

TEST(ScreenPainter, TheBarsFrameAnEmptyScreen) {
    const Canvas screen = PaintScreen(ScreenView{});
    ASSERT_EQ(screen.Width(), 240);
    ASSERT_EQ(screen.Height(), 320);
    // Each bar's edge is pinned from both sides: row kNavBarHeight - 1 still belongs to the
    // navigation bar and row kNavBarHeight no longer does. The menu bar is checked the same way at
    // its top.
    EXPECT_EQ(screen.At(120, 1), kTitleBar);
    EXPECT_EQ(screen.At(120, kNavBarHeight - 1), kTitleBar);
    EXPECT_NE(screen.At(120, kNavBarHeight), kTitleBar);
    EXPECT_EQ(screen.At(120, kScreenHeight - 5), kFace);
    EXPECT_NE(screen.At(120, kScreenHeight - kMenuBarHeight - 1), kFace);
    // No title and no Done button without a window.
    EXPECT_EQ(Count(screen, RECT{24, 0, 240, kNavBarHeight}, kWhite), 0);
}

// The Done button needs both flags: the third case sets doneButton on a window that is not full
// screen, and no button may appear.
TEST(ScreenPainter, TheNavigationBarShowsTheTitleAndTheDoneButtonOfTheFullScreenWindow) {
    struct Case {
        const char* name;
        bool done;
        bool fullScreen;
        bool doneShown;
    };
    const Case cases[] = {
        {"full screen with Done", true, true, true},
        {"full screen without Done", false, true, false},
        {"a plain dialog", true, false, false},
    };
    const RECT doneArea{kScreenWidth - 34, 0, kScreenWidth, kNavBarHeight};
    for (const Case& c : cases) {
        ScreenView view;
        WindowView w = FullScreenWindow(u"Velnora");
        w.doneButton = c.done;
        w.fullScreen = c.fullScreen;
        if (!c.fullScreen) {
            w.rect = RECT{20, 100, 220, 200};
        }
        view.windows.push_back(w);
        const Canvas screen = PaintScreen(view);
        // Comparing the outcome of "more than 100" with doneShown lets one line check both
        // presence and absence.
        EXPECT_EQ(Count(screen, doneArea, kWhite) > 100, c.doneShown) << c.name;
        // Seven cells hold the seven letters of the caption. White ink is expected here in all
        // three cases, so the title area must not be empty for the plain dialog either.
        EXPECT_GT(Count(screen, RECT{24, 0, 24 + 7 * kCellWidth, kNavBarHeight}, kWhite), 20) << c.name;
    }
}

// White pixels tell a live Done button and kFace pixels a greyed one. Both are counted in the
// covered picture, since a button that had merely vanished would pass the white check alone.
TEST(ScreenPainter, TheDoneButtonIsGreyedWhileADialogLiesOverItsWindow) {
    const RECT doneArea{kScreenWidth - 34, 0, kScreenWidth, kNavBarHeight};
    ScreenView alone;
    alone.windows.push_back(FullScreenWindow(u"Velnora"));
    ScreenView covered;
    WindowView box = FullScreenWindow(u"About");
    box.fullScreen = false;
    box.doneButton = false;
    box.rect = RECT{30, 120, 210, 200};
    // The list of windows runs from front to back, so the dialog goes in first to lie over the
    // full-screen window.
    covered.windows.push_back(box);
    covered.windows.push_back(FullScreenWindow(u"Velnora"));
    EXPECT_GT(Count(PaintScreen(alone), doneArea, kWhite), 100);
    EXPECT_LT(Count(PaintScreen(covered), doneArea, kWhite), 20) << "no longer white";
    EXPECT_GT(Count(PaintScreen(covered), doneArea, kFace), 100) << "but greyed, still there";
}

// The dialog in front has a caption of its own, which must not reach the navigation bar: the title
// has to match, pixel for pixel, the one painted with no dialog at all.
TEST(ScreenPainter, TheTitleComesFromTheFrontmostFullScreenWindow) {
    ScreenView view;
    WindowView box = FullScreenWindow(u"Wait");
    box.fullScreen = false;
    box.rect = RECT{30, 120, 210, 200};
    view.windows.push_back(box);
    view.windows.push_back(FullScreenWindow(u"Velnora"));
    ScreenView alone;
    alone.windows.push_back(FullScreenWindow(u"Velnora"));
    // Stops at column 180, short of the Done button's area, which begins at 240 - 34 = 206. A
    // change in the button therefore cannot upset the comparison of titles. The dialog itself
    // starts at row 120, well below.
    const RECT title{24, 0, 180, kNavBarHeight};
    EXPECT_EQ(Area(PaintScreen(view), title), Area(PaintScreen(alone), title));
}

TEST(ScreenPainter, AStaticLineIsCutAtItsEdgesAndShowsOnlyItsFirstLine) {
    const RECT rect{7, 34, 7 + 60, 34 + kCellHeight};
    const Canvas screen = OneStatic(u"Street Addr: 1 Long Road Name\nSecond\nThird", rect,
                                    WS_GROUP | SS_NOTIFY | SS_LEFTNOWORDWRAP);
    // The ink inside is checked first, because the equality that follows would also hold for a
    // screen with no text on it.
    EXPECT_GT(Count(screen, rect, kBlack), 50);
    // Equal counts mean that no black lies outside the rect: neither the rest of the long first
    // line to its right nor the second and third lines below it.
    EXPECT_EQ(Count(screen, kFullScreen, kBlack), Count(screen, rect, kBlack));
}

TEST(ScreenPainter, AWrappingStaticBreaksAtBlanksWithinItsWidth) {
    // Wide enough for "one two" and the first letter of "three", but not for the whole word. A
    // break at the blank moves "three" down entire, while a break between letters would leave its
    // "t" on the first line.
    const RECT rect{10, 40, 10 + Canvas::TextWidth(u"one two t"), 40 + 3 * kCellHeight};
    const Canvas wrapped = OneStatic(u"one two three", rect, SS_LEFT);
    const Canvas lines = OneStatic(u"one two\nthree", rect, SS_LEFT);
    EXPECT_EQ(Area(wrapped, rect), Area(lines, rect));
    // The same text and width without wrapping must look different, which shows that the match
    // above comes from the style and not from the text fitting anyway.
    const Canvas unwrapped = OneStatic(u"one two three", rect, SS_LEFTNOWORDWRAP);
    EXPECT_NE(Area(unwrapped, rect), Area(lines, rect));
}

TEST(ScreenPainter, AmpersandsAreMnemonicsUnlessTheStaticSaysOtherwise) {
    const RECT rect{10, 40, 130, 40 + kCellHeight};
    struct Case {
        const char* name;
        std::u16string text;
        DWORD style;
        std::u16string same;  // shown as this text with SS_NOPREFIX
        bool underlined;
    };
    const Case cases[] = {
        {"double ampersand", u"A&&B", SS_LEFTNOWORDWRAP, u"A&B", false},
        {"no prefix", u"A&B", SS_LEFTNOWORDWRAP | SS_NOPREFIX, u"A&B", false},
        {"mnemonic", u"&Name", SS_LEFTNOWORDWRAP, u"Name", true},
    };
    for (const Case& c : cases) {
        const Canvas shown = OneStatic(c.text, rect, c.style);
        const Canvas plain = OneStatic(c.same, rect, SS_LEFTNOWORDWRAP | SS_NOPREFIX);
        // A single row of pixels, two below the baseline, where the mnemonic's line is expected.
        const RECT underline{rect.left, rect.top + kBaseline + 2, rect.right, rect.top + kBaseline + 3};
        // The rows above the underline must be identical, so the ampersand is neither drawn nor
        // leaves a gap, and "&Name" starts at the same column as "Name".
        EXPECT_EQ(Area(shown, RECT{rect.left, rect.top, rect.right, underline.top}),
                  Area(plain, RECT{rect.left, rect.top, rect.right, underline.top}))
            << c.name;
        // Measured against the plain drawing rather than against zero, so ink that the letters
        // themselves might have in this row counts on both sides.
        EXPECT_EQ(Count(shown, underline, kBlack) > Count(plain, underline, kBlack), c.underlined) << c.name;
    }
}

TEST(ScreenPainter, TextIsAlignedAsItsStyleSays) {
    const RECT rect{0, 40, 240, 40 + kCellHeight};
    struct Case {
        DWORD style;
        LONG left, right;  // where the ink must lie
    };
    const int width = Canvas::TextWidth(u"Word");
    // The centred span is exactly as wide as the word for odd widths too: a width of 27 would give
    // 213 / 2 = 106 to 267 / 2 = 133, which is 27 columns.
    const Case cases[] = {
        {SS_LEFT, 0, width},
        {SS_CENTER, (240 - width) / 2, (240 + width) / 2},
        {SS_RIGHT, 240 - width, 240},
    };
    for (const Case& c : cases) {
        const Canvas screen = OneStatic(u"Word", rect, c.style);
        const int ink = Count(screen, rect, kBlack);
        EXPECT_GT(ink, 20) << c.style;
        // When the expected span holds as much ink as the whole rect, no ink lies outside the
        // span.
        EXPECT_EQ(Count(screen, RECT{c.left, rect.top, c.right, rect.bottom}, kBlack), ink) << c.style;
    }
}

TEST(ScreenPainter, AFocusedEditShowsItsCaretAndSelection) {
    const RECT rect{75, 34, 195, 55};
    ControlView edit = Control("Edit", u"Home", rect, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL);
    // A made-up handle with no window behind it. It serves to mark the focus, which the model
    // expresses as the window's focus being equal to the control's hwnd.
    edit.hwnd = reinterpret_cast<HWND>(std::uintptr_t{0x1234});
    struct Case {
        const char* name;
        int selStart, selEnd;
        bool focused;
        bool highlighted;
    };
    // A caret is expected for an empty selection (start equal to end) and a highlight for a
    // non-empty one. Without the focus neither shows, even though the selection is still 0 to 4 in
    // the last case.
    const Case cases[] = {
        {"all selected", 0, 4, true, true},
        {"caret at the end", 4, 4, true, false},
        {"not focused", 0, 4, false, false},
    };
    for (const Case& c : cases) {
        edit.selStart = c.selStart;
        edit.selEnd = c.selEnd;
        ScreenView view;
        WindowView w = FullScreenWindow(u"Name", {edit});
        w.focus = c.focused ? edit.hwnd : nullptr;
        view.windows.push_back(w);
        const Canvas screen = PaintScreen(view);
        EXPECT_EQ(screen.At(rect.left, rect.top + 5), kBlack) << c.name;  // the border
        EXPECT_EQ(Count(screen, rect, kHighlight) > 0, c.highlighted) << c.name;
        // The caret: a black column just after the fourth character.
        const int caretX = rect.left + 3 + Canvas::TextWidth(u"Home") - 1;
        // One column wide and 15 rows high: the 21 rows of the box less 3 at each end, which keeps
        // the border out. More than 8 black pixels is thus over half the column, enough to tell a
        // caret from stray ink.
        const int caret = Count(screen, RECT{caretX, rect.top + 3, caretX + 1, rect.bottom - 3}, kBlack);
        EXPECT_EQ(caret > 8, c.focused && !c.highlighted) << c.name;
    }
}

TEST(ScreenPainter, ALongEditTextScrollsJustEnoughToShowItsCaret) {
    const RECT rect{10, 40, 80, 61};
    const std::u16string text = u"abcdefghijklmnopqrstuvwxyz";
    ControlView edit = Control("Edit", text, rect, WS_BORDER | ES_AUTOHSCROLL);
    edit.selStart = edit.selEnd = static_cast<int>(text.size());
    ScreenView atEnd;
    atEnd.windows.push_back(FullScreenWindow(u"Field", {edit}));
    // The longest tail that fits inside the border and its margins.
    std::size_t first = 0;
    // The room for text is 70 - 6 = 64 pixels, 3 being taken on each side. Letters are dropped
    // from the front one at a time, so the loop ends at the smallest scroll that brings the end
    // into view.
    while (Canvas::TextWidth(std::u16string_view(text).substr(first)) > (rect.right - rect.left) - 6) {
        ++first;
    }
    // If the whole alphabet fitted, nothing would scroll and the comparison below would prove
    // nothing.
    ASSERT_GT(first, 0u);
    // This text fits without scrolling and has its caret at the end too, so it is the picture that
    // the scrolled box must equal.
    ControlView tail = Control("Edit", text.substr(first), rect, WS_BORDER | ES_AUTOHSCROLL);
    tail.selStart = tail.selEnd = static_cast<int>(text.size() - first);
    ScreenView shown;
    shown.windows.push_back(FullScreenWindow(u"Field", {tail}));
    EXPECT_EQ(Area(PaintScreen(atEnd), rect), Area(PaintScreen(shown), rect));
    // With the caret at the start the text is not scrolled.
    edit.selStart = edit.selEnd = 0;
    ScreenView atStart;
    atStart.windows.push_back(FullScreenWindow(u"Field", {edit}));
    EXPECT_NE(Area(PaintScreen(atStart), rect), Area(PaintScreen(atEnd), rect));
    // The beginning of the alphabet alone serves as the picture of an unscrolled box. The
    // comparison takes the left 40 of the 70 columns, so what happens at the right end of the
    // shorter text does not matter.
    ControlView head = Control("Edit", text.substr(0, 13), rect, WS_BORDER | ES_AUTOHSCROLL);
    ScreenView headView;
    headView.windows.push_back(FullScreenWindow(u"Field", {head}));
    EXPECT_EQ(Area(PaintScreen(atStart), RECT{rect.left, rect.top, rect.left + 40, rect.bottom}),
              Area(PaintScreen(headView), RECT{rect.left, rect.top, rect.left + 40, rect.bottom}));
}

TEST(ScreenPainter, TheFrontWindowCoversTheOnesBehind) {
    ScreenView view;
    WindowView front = FullScreenWindow(u"New Business Card");
    front.fullScreen = false;
    front.doneButton = false;
    front.closeBox = true;
    front.rect = RECT{17, 100, 223, 215};
    WindowView back =
        FullScreenWindow(u"Velnora", {Control("Static", u"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
                                              RECT{0, 150, 240, 150 + kCellHeight}, SS_LEFTNOWORDWRAP)});
    // Front to back. The line of X letters behind runs the full width of the screen at row 150, so
    // it passes under the front window and sticks out beside it.
    view.windows = {front, back};
    const Canvas screen = PaintScreen(view);
    // Inside the front window, under its caption, the line behind does not show.
    EXPECT_EQ(Count(screen, RECT{18, 150, 222, 150 + kCellHeight}, kBlack), 0);
    // Shows that the line behind really is painted. Without this the zero count above would also
    // hold if the back window were missing.
    EXPECT_GT(Count(screen, RECT{0, 150, 17, 150 + kCellHeight}, kBlack), 0);
    // Its caption bar with the close box.
    EXPECT_EQ(screen.At(40, 102), kTitleBar);
    // Column 17 is the front window's first. The count of hidden ink above starts at 18 and ends
    // before 222, the window's last column, to leave this black frame out.
    EXPECT_EQ(screen.At(17, 180), kBlack);  // the frame
    EXPECT_GT(Count(screen, RECT{223 - 15, 102, 223 - 3, 114}, kFace), 20);
}

TEST(ScreenPainter, TheMenuBarShowsEachButtonsImageFromTheToolbarBitmap) {
    const auto* resources = vnr::res::ProgramResources();
    ASSERT_NE(resources, nullptr);
    const auto bitmap = resources->LoadBitmap(IDR_CARDBAR);
    ASSERT_TRUE(bitmap);
    vnr::screen::MenuBarView bar;
    bar.bitmapId = IDR_CARDBAR;
    bar.buttonSize = SIZE{23, 21};
    bar.imageSize = SIZE{16, 15};
    const int top = kScreenHeight - kMenuBarHeight + 3;
    int x = 2;
    // Zero stands for a separator. The five other entries take the bitmap's images in this order.
    const int ids[] = {ID_CARD_NEW, ID_CARD_OPEN, ID_CARD_DELETE, 0, ID_CARD_BEAM, ID_ABOUT};
    int image = 0;
    for (int id : ids) {
        const int width = id ? 23 : 6;
        // A separator gets image -1 and does not use up a number, so the button after it goes on
        // with image 3. The left edges come out as 2, 25, 48, 71 for the 6-pixel separator, then
        // 77 and 100.
        bar.buttons.push_back({id, id ? image++ : -1, RECT{x, top, x + width, top + 21}});
        x += width;
    }
    ScreenView view;
    WindowView w = FullScreenWindow(u"Velnora");
    w.menuBar = bar;
    view.windows.push_back(w);
    const Canvas screen = PaintScreen(view);
    for (const auto& button : bar.buttons) {
        if (button.id == 0) {
            continue;
        }
        SCOPED_TRACE("button " + std::to_string(button.id));
        // The image is centred in its button: (23 - 16) / 2 and (21 - 15) / 2 both give 3 pixels,
        // at the left and at the top.
        const int left = button.rect.left + (23 - 16) / 2, imageTop = button.rect.top + (21 - 15) / 2;
        for (int y = 0; y < 15; ++y) {
            for (int ix = 0; ix < 16; ++ix) {
                // The bitmap is a strip of five images, 5 * 16 = 80 pixels to a row, so image 2
                // starts at column 32 of each row. ASSERT ends the test at the first wrong pixel
                // instead of reporting hundreds.
                ASSERT_EQ(screen.At(left + ix, imageTop + y),
                          bitmap->argb[static_cast<std::size_t>(y * 80 + button.image * 16 + ix)])
                    << ix << "," << y;
            }
        }
    }
}

TEST(ScreenPainter, TheInputPanelCoversTheWindowOnlyWhenUp) {
    const RECT panel{0, kScreenHeight - kMenuBarHeight - 80, kScreenWidth, kScreenHeight - kMenuBarHeight};
    for (bool up : {true, false}) {
        ScreenView view;
        view.windows.push_back(FullScreenWindow(u"Name"));
        // The panel's rect is given in both rounds, so sipUp alone must decide whether it is
        // painted.
        view.sipUp = up;
        view.sipRect = panel;
        const Canvas screen = PaintScreen(view);
        const int face = Count(screen, panel, kFace);
        EXPECT_EQ(face > 1000, up) << up;
        // The row just above the panel stays the window's white, so the panel does not spill over
        // its top edge.
        EXPECT_EQ(screen.At(120, panel.top - 1), kWhite) << up;
    }
}

TEST(ScreenPainter, AnIconStaticShowsTheProgramIcon) {
    ASSERT_NE(vnr::res::ProgramResources(), nullptr);
    ControlView icon = Control("Static", u"", RECT{26, 60, 57, 93}, SS_ICON);
    icon.icon = LoadIconW(nullptr, MAKEINTRESOURCEW(IDI_APP));
    ASSERT_NE(icon.icon, nullptr);
    ScreenView view;
    view.windows.push_back(FullScreenWindow(u"About", {icon}));
    const Canvas screen = PaintScreen(view);
    const auto group = vnr::res::ProgramResources()->LoadIconGroup(IDI_APP);
    ASSERT_TRUE(group);
    const vnr::res::Bitmap& large = group->images[0].colour;
    ASSERT_EQ(large.width, 32);
    int same = 0, opaque = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // The top byte is the alpha. Where it is zero the icon must leave the window's white
            // showing; the remaining pixels are counted, and so are those that reached the screen
            // unchanged.
            const auto pixel = large.argb[static_cast<std::size_t>(y * 32 + x)];
            if (pixel >> 24) {
                ++opaque;
                same += screen.At(26 + x, 60 + y) == pixel;
            } else {
                EXPECT_EQ(screen.At(26 + x, 60 + y), kWhite) << x << "," << y;
            }
        }
    }
    // The 31-pixel-wide control cuts the last column of the 32-pixel image.
    EXPECT_GT(opaque, 500);
    // The cut column has 32 rows, so at most 32 opaque pixels may be missing. The lower limit on
    // opaque keeps this from passing on an almost empty icon.
    EXPECT_GE(same, opaque - 32);
}

TEST(ScreenPainter, TheInputPanelButtonShowsWhetherThePanelIsUp) {
    const RECT button{214, 296, 238, 318};
    std::vector<Colour> drawn[2];
    for (bool up : {false, true}) {
        ScreenView view;
        view.windows.push_back(FullScreenWindow(u"Card"));
        view.sipButton = button;
        view.sipUp = up;
        // The panel ends at row 294 and the button begins at 296, so the raised panel adds no
        // pixels to the button's counts.
        view.sipRect = RECT{0, 214, 240, 294};
        const Canvas screen = PaintScreen(view);
        const int area = (button.right - button.left) * (button.bottom - button.top);
        // The button covers 24 * 22 = 528 pixels, and its background colour must fill more than
        // half of them.
        EXPECT_GT(Count(screen, button, up ? kHighlight : kFace), area / 2) << up;
        // The keyboard's frame in the middle of the button.
        EXPECT_GT(Count(screen, button, up ? kWhite : kBlack), 30) << up;
        drawn[up ? 1 : 0] = Area(screen, button);
    }
    EXPECT_NE(drawn[0], drawn[1]);
    ScreenView none;
    none.windows.push_back(FullScreenWindow(u"Card"));
    const Canvas screen = PaintScreen(none);
    EXPECT_EQ(Count(screen, button, kBlack), 0) << "no button where the screen shows none";
}

TEST(ScreenPainter, AnOpenListShowsItsRowsOverTheDialogWithTheSelectedOneHighlighted) {
    ControlView combo = Control("ComboBox", u"b", RECT{10, 40, 130, 61}, CBS_DROPDOWNLIST);
    combo.items = {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h"};
    combo.selected = 1;
    ControlView under = Control("Button", u"OK", RECT{20, 70, 100, 93}, BS_DEFPUSHBUTTON);
    for (bool scrolls : {false, true}) {
        ControlView open = combo;
        // Two rounds: all eight rows shown, then four rows with a scroll bar, starting from the
        // second item.
        open.dropped = true;
        open.listRows = scrolls ? 4 : 8;
        open.listScrolls = scrolls;
        open.listFirst = scrolls ? 1 : 0;
        open.listHot = 1;
        // Rows are 13 pixels high and 2 more go to the frame. The list ends at row 167 with eight
        // rows and at 115 with four, so either way it covers the button at rows 70 to 93.
        open.listRect = RECT{10, 61, 130, 61 + open.listRows * 13 + 2};
        ScreenView view;
        view.windows.push_back(FullScreenWindow(u"Pick", {under, open}));
        const Canvas screen = PaintScreen(view);
        const RECT& list = open.listRect;
        EXPECT_EQ(screen.At(list.left, list.top + 5), kBlack) << "its frame";
        EXPECT_EQ(Count(screen, RECT{20, 70, 100, 93}, kFace), 0) << "the button under it is covered";
        // listHot counts from the first item, not from the first visible row. Item 1 is therefore
        // on row 1 of the unscrolled list and on row 0 once listFirst is 1.
        const int hotRow = 1 - open.listFirst;
        const RECT hot{list.left + 1, list.top + 1 + hotRow * 13, list.left + 60,
                       list.top + 1 + (hotRow + 1) * 13};
        EXPECT_GT(Count(screen, hot, kHighlight), 59 * 13 / 2) << scrolls;
        // The 13 columns inside the right frame. With four rows the strip is 52 pixels high, so
        // the bar must give more than 312 of its 676 pixels in kFace; without scrolling it must
        // stay at or below six columns' worth.
        const RECT bar{list.right - 14, list.top + 1, list.right - 1, list.bottom - 1};
        EXPECT_EQ(Count(screen, bar, kFace) > (bar.bottom - bar.top) * 6, scrolls)
            << "a scroll bar only when it scrolls";
    }
}

TEST(ScreenPainter, AMessageBoxDrawsTheSymbolOfItsType) {
    struct {
        vnr::screen::MessageIcon icon;
        Colour colour;
    } const cases[] = {
        {vnr::screen::MessageIcon::Error, kErrorRed},
        {vnr::screen::MessageIcon::Warning, kWarningYellow},
        {vnr::screen::MessageIcon::Question, kInformationBlue},
        {vnr::screen::MessageIcon::Information, kInformationBlue},
    };
    const RECT iconRect{16, 130, 48, 162};
    std::vector<std::vector<Colour>> drawn;
    for (const auto& c : cases) {
        WindowView box;
        box.messageBox = true;
        box.caption = u"Wait";
        box.enabled = true;
        box.rect = RECT{8, 114, 232, 200};
        box.icon = c.icon;
        box.iconRect = iconRect;
        // The text starts at column 56, right of the symbol's rect, which ends at 48, so its ink
        // does not enter the counts of the symbol.
        box.controls = {Control("Static", u"Sure?", RECT{56, 130, 224, 143}, SS_LEFT)};
        ScreenView view;
        view.windows.push_back(box);
        const Canvas screen = PaintScreen(view);
        EXPECT_GT(Count(screen, iconRect, c.colour), 200) << static_cast<int>(c.icon);
        EXPECT_GT(Count(screen, iconRect, c.icon == vnr::screen::MessageIcon::Warning ? kBlack : kWhite), 20)
            << static_cast<int>(c.icon) << ": its mark";
        drawn.push_back(Area(screen, iconRect));
    }
    // Entries 2 and 3 follow the order of cases. These two types share their colour, so the counts
    // above cannot tell them apart and the pictures themselves are compared.
    EXPECT_NE(drawn[2], drawn[3]) << "a question and information differ by their mark";
}

TEST(ScreenPainter, TheShellsNoticeLiesOverTheWindowsWithItsTextInside) {
    ScreenView view;
    view.windows.push_back(
        FullScreenWindow(u"Card", {Control("Static", u"Company: Acme", RECT{8, 130, 200, 143}, SS_LEFT)}));
    const Canvas without = PaintScreen(view);
    view.notice = u"Beaming to 192.168.1.20...";
    const Canvas with = PaintScreen(view);
    const RECT box = vnr::shell::kNoticeRect;
    EXPECT_NE(Area(with, box), Area(without, box));
    EXPECT_GT(Count(with, box, kBlack), 2 * (box.right - box.left)) << "its frame and its text";
    // With exclusive edges the two strips meet the box exactly: the first ends on the row before
    // box.top and the second begins at box.bottom, so a notice one row too tall would be noticed.
    const RECT above{0, 0, kScreenWidth, box.top};
    const RECT below{0, box.bottom, kScreenWidth, kScreenHeight};
    EXPECT_EQ(Area(with, above), Area(without, above)) << "the rest of the screen stays as it was";
    EXPECT_EQ(Area(with, below), Area(without, below));

    view.notice = u"No device answered at 192.168.1.20:650";
    // Compared with the first notice and not with the bare screen, so a box that ignored the text
    // it was given would fail here.
    EXPECT_NE(Area(PaintScreen(view), box), Area(with, box)) << "another notice, other text";
}
