/*
 * Builds small window descriptions by hand, renders them to a grid of character cells, and checks
 * the glyphs, styles, caret and tap targets that come out. Most cases fill a ScreenView, whose
 * window list runs from the topmost window down, pass it to RenderScreen, and read the returned
 * Frame through Row, Find, TargetAt and the canvas. Expected positions come from pixel rectangles
 * by way of CellOfPixel, so they follow the renderer's geometry. Other cases call LayOut,
 * CellWidth and Canvas directly, without a screen. Each test builds its own view, and the only
 * shared data is a constant table of card lines.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/base/Utf.h"
#include "platform/screen/tty/DisplayWidth.h"
#include "platform/screen/tty/TtyCanvas.h"
#include "platform/window/WinConst.h"

namespace {

using namespace vnr::screen;
using namespace vnr::screen::tty;

// Goes through UTF-16 because the conversion helper used here starts from that form. It lets gtest
// print rows readably and lets expectations be written as ordinary string literals.
std::string Utf8(const std::u32string& text) {
    std::u16string utf16;
    for (char32_t c : text) {
        if (c >= 0x10000) {
            // Characters above U+FFFF need a surrogate pair. U+1F600 leaves 0xF600 after the
            // subtraction: the top ten bits are 0x3D, giving 0xD83D, and the low ten are 0x200,
            // giving 0xDE00.
            utf16 += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            utf16 += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            utf16 += static_cast<char16_t>(c);
        }
    }
    return vnr::Utf16ToUtf8(utf16);
}

std::string Row(const Frame& frame, int row) {
    return Utf8(frame.canvas.RowText(row));
}

// The cell where `text` starts on `row`, or -1.
int Find(const Frame& frame, int row, const std::string& text) {
    // The result is a byte offset into UTF-8, which equals the column only while everything to its
    // left is one-byte, one-cell text. Rows with wide or accented characters before the match must
    // be checked with find and npos, or by cell through the canvas.
    const std::size_t at = Row(frame, row).find(text);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

// Rectangles as the dump gives them: x, y, width, height.
RECT Box(LONG x, LONG y, LONG w, LONG h) {
    // Turns a width and height into exclusive right and bottom edges: Box(82, 183, 75, 23) becomes
    // {82, 183, 157, 206}.
    return {x, y, x + w, y + h};
}

// Gives a visible, enabled control; a test that needs another state changes the returned copy
// before adding it to a window.
ControlView Control(int id, const char* className, const std::u16string& text, RECT rect) {
    ControlView c;
    // Deriving the handle from the id keeps handles distinct within a window as long as the ids
    // are, which matters because a window's focus names a control by handle. Even id -1 gives
    // 0xFFF, clear of the window handles 0x100 and 0x200.
    c.hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000 + id));
    c.id = id;
    c.className = className;
    c.text = text;
    c.visible = true;
    c.enabled = true;
    c.rect = rect;
    return c;
}

// The handle is fixed, so a view should hold no more than one window made here if its windows are
// to be told apart.
WindowView FullScreen(const std::u16string& caption) {
    WindowView w;
    w.hwnd = reinterpret_cast<HWND>(std::uintptr_t{0x100});
    w.caption = caption;
    w.fullScreen = true;
    w.doneButton = true;
    w.enabled = true;
    // Leaves the top 26 pixels, two cell rows, to the navigation bar. The bottom edge at 294 lies
    // above the toolbar and panel button, which the tests place from y 296.
    w.rect = {0, 26, 240, 294};
    return w;
}

// Differs from FullScreen in having a close box instead of a Done button and in leaving fullScreen
// unset. It too has one fixed handle.
WindowView Popup(const std::u16string& caption, RECT rect) {
    WindowView w;
    w.hwnd = reinterpret_cast<HWND>(std::uintptr_t{0x200});
    w.caption = caption;
    w.closeBox = true;
    w.enabled = true;
    w.rect = rect;
    return w;
}

// Fixes the mapping the other tests rely on: a cell is 6 pixels wide and 13 high, and 1 is added
// each way because column 0 and row 0 belong to the frame.
TEST(TtyCells, OneCellIsOneBaseUnitInsideTheFrame) {
    struct Case {
        POINT pixel;
        POINT cell;
    };
    // The pairs sit on cell edges. Pixel (5, 12) is the last of the first cell and (6, 13) the
    // first of its diagonal neighbour; (239, 319) gives 239 / 6 + 1 = 40 and 319 / 13 + 1 = 25.
    const std::vector<Case> cases = {
        {{0, 0}, {1, 1}}, {{5, 12}, {1, 1}}, {{6, 13}, {2, 2}}, {{239, 319}, {40, 25}}, {{120, 26}, {21, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pixel.x) + "," + std::to_string(c.pixel.y));
        const POINT cell = CellOfPixel(c.pixel);
        EXPECT_EQ(cell.x, c.cell.x);
        EXPECT_EQ(cell.y, c.cell.y);
        // The round trip starts from the cell, since many pixels share one cell and the original
        // pixel cannot be recovered.
        const POINT back = CellOfPixel(PixelOfCell(cell));
        EXPECT_EQ(back.x, cell.x) << "a cell's middle lies in the cell";
        EXPECT_EQ(back.y, cell.y);
    }
    // 40 by 25 screen cells plus one frame cell on every side.
    EXPECT_EQ(kFrameCols, 42);
    EXPECT_EQ(kFrameRows, 27);
}

TEST(TtyText, LayOutBreaksLinesAsTheControlWould) {
    struct Case {
        std::u32string text;
        int width;
        bool wrap;
        std::vector<std::u32string> lines;
    };
    // Without wrapping, what passes the width is dropped, not carried to another line. CR LF
    // counts as one break, and five breaks in a row give four empty lines before "End". A word
    // longer than the width is split, and empty text still yields one empty line.
    const std::vector<Case> cases = {
        {U"one two three", 7, true, {U"one two", U"three"}},
        {U"one two three", 7, false, {U"one two"}},
        {U"a\r\nb\nc", 5, true, {U"a", U"b", U"c"}},
        {U"Street Addr: 1 Main\n\n\n\n\nEnd", 30, true, {U"Street Addr: 1 Main", U"", U"", U"", U"", U"End"}},
        {U"abcdefghij", 4, true, {U"abcd", U"efgh", U"ij"}},
        {U"", 4, true, {U""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        EXPECT_EQ(LayOut(c.text, c.width, c.wrap), c.lines);
    }
    // A width of zero yields no lines at all, unlike empty text, which yields one.
    EXPECT_TRUE(LayOut(U"x", 0, true).empty());
}

TEST(TtyRender, NavigationBarShowsTheTopWindowsTitleAndItsDoneButton) {
    ScreenView view;
    view.windows.push_back(FullScreen(u"Velnora"));
    const Frame frame = RenderScreen(view);
    // Column 0 is the frame and column 1 stays blank, so the title begins in column 2.
    EXPECT_EQ(Find(frame, 1, "Velnora"), 2);
    const int done = Find(frame, 1, "[Done]");
    ASSERT_GT(done, 0);
    // The label's six cells are columns 34 to 39, which leaves column 40 blank before the frame at
    // column 41.
    EXPECT_EQ(done + 6, kFrameCols - 2) << "at the right end";
    // The fatal assertion guards the dereference on the next line; the same pattern recurs
    // wherever a target is read.
    ASSERT_NE(frame.TargetAt(done + 2, 1), nullptr);
    EXPECT_EQ(frame.TargetAt(done + 2, 1)->kind, TargetKind::Done);
    EXPECT_EQ(frame.TargetAt(3, 1), nullptr) << "the title is not a button";
    EXPECT_TRUE((frame.canvas.At(3, 1).style & kReverse) != 0);

    // The view can be changed and rendered again, because the earlier result is held in its own
    // Frame.
    view.windows[0].doneButton = false;
    EXPECT_EQ(Find(RenderScreen(view), 1, "[Done]"), -1);
}

TEST(TtyRender, ControlsSitWhereTheirRectanglesAreAndTapsLandInTheirMiddle) {
    ScreenView view;
    WindowView window = FullScreen(u"Card");
    window.controls.push_back(Control(1000, "Static", u"Name: Jo Bloggs", Box(8, 34, 203, 47)));
    window.controls.push_back(Control(1, "Button", u"OK", Box(82, 183, 75, 23)));
    ControlView combo = Control(1030, "ComboBox", u"Work", Box(30, 100, 120, 80));
    window.controls.push_back(combo);
    view.windows.push_back(window);
    const Frame frame = RenderScreen(view);

    // On the row that holds the label's middle, where most of it lies.
    const int nameRow = CellOfPixel({0, 34 + 13 / 2}).y;
    // Pixel 34 + 6 = 40 lies in the band 39 to 51, which is row 4, although the label's top edge
    // at 34 is still in row 3.
    EXPECT_EQ(nameRow, 4);
    EXPECT_EQ(Find(frame, nameRow, "Name: Jo Bloggs"), 2) << Row(frame, nameRow);
    const int ok = Find(frame, CellOfPixel({0, 183 + 11}).y, "[OK]");
    ASSERT_GE(ok, 0);
    // The button's edges at 82 and 157 fall in columns 14 and 27, so the four cells of "[OK]" may
    // start no further left than 14 and must end by 27.
    EXPECT_GE(ok, CellOfPixel({82, 0}).x);
    EXPECT_LE(ok + 4, CellOfPixel({82 + 75, 0}).x + 1);
    const TapTarget* tap = frame.TargetAt(ok + 1, CellOfPixel({0, 194}).y);
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->kind, TargetKind::Control);
    EXPECT_EQ(tap->id, 1);
    // A target carries pixels, not cells, so that a tap can go to the control's real middle. Both
    // sides round down alike: (82 + 157) / 2 and 82 + 37 are 119.
    EXPECT_EQ((tap->rect.left + tap->rect.right) / 2, 82 + 75 / 2);
    EXPECT_EQ((tap->rect.top + tap->rect.bottom) / 2, 183 + 23 / 2);

    // The combo's rectangle is 80 pixels high with its middle at y 140, yet its text is expected
    // at y 111, near the top where the closed field is.
    EXPECT_GE(Find(frame, CellOfPixel({0, 111}).y, "[Work"), 0);
    EXPECT_EQ(frame.TargetAt(38, 20), nullptr) << "a cell that shows nothing taps nothing";
    EXPECT_EQ(frame.TargetAt(0, 5), nullptr) << "the frame is not the screen";
}

// Selection and caret both hang on the window's focus: the second half clears only that and
// expects both to vanish, with selStart and selEnd left as they were.
TEST(TtyRender, FocusedEditShowsItsTextSelectionAndCaret) {
    ScreenView view;
    WindowView window = FullScreen(u"Edit");
    ControlView edit = Control(1021, "Edit", u"Acme", Box(9, 59, 188, 23));
    edit.selStart = 0;
    edit.selEnd = 4;
    window.controls.push_back(edit);
    window.focus = edit.hwnd;
    view.windows.push_back(window);
    const Frame frame = RenderScreen(view);
    const int row = CellOfPixel({0, 59 + 11}).y;
    const int col = CellOfPixel({9, 0}).x;
    // The unused part of an edit is filled with underscores, so the box can be seen even when it
    // is empty.
    EXPECT_EQ(Find(frame, row, "Acme____"), col) << Row(frame, row);
    EXPECT_TRUE((frame.canvas.At(col, row).style & kReverse) != 0) << "selected";
    // The selection covers columns 2 to 5 and the caret stands in column 6, so column 7 is the
    // first cell that neither touches.
    EXPECT_TRUE((frame.canvas.At(col + 5, row).style & kReverse) == 0);
    ASSERT_TRUE(frame.caret);
    EXPECT_EQ(frame.caret->x, col + 4);
    EXPECT_EQ(frame.caret->y, row);

    // The window was copied into the view, so later changes must go through view.windows; changing
    // the local variable would have no effect.
    view.windows[0].focus = nullptr;
    const Frame unfocused = RenderScreen(view);
    EXPECT_FALSE(unfocused.caret);
    EXPECT_TRUE((unfocused.canvas.At(col, row).style & kReverse) == 0);
}

TEST(TtyRender, LongEditTextScrollsToKeepTheCaretInView) {
    ScreenView view;
    WindowView window = FullScreen(u"Edit");
    ControlView edit = Control(1021, "Edit", u"abcdefghijklmnopqrstuvwxyz", Box(6, 52, 60, 13));
    edit.selStart = edit.selEnd = 26;
    window.controls.push_back(edit);
    window.focus = edit.hwnd;
    view.windows.push_back(window);
    const Frame frame = RenderScreen(view);
    const int row = CellOfPixel({0, 58}).y;
    // The box spans 60 pixels, ten cells. With the caret after the 26th letter, one cell is kept
    // for it and the last nine letters, r to z, fill the rest.
    EXPECT_EQ(Find(frame, row, "rstuvwxyz_"), 2) << Row(frame, row);
    ASSERT_TRUE(frame.caret);
    EXPECT_EQ(frame.caret->x, 2 + 9);
}

// The popup is pushed first, which makes it the top window; the full-screen window after it lies
// behind.
TEST(TtyRender, DialogOnTopIsBoxedOverTheWindowBehindWithItsCloseBox) {
    ScreenView view;
    view.windows.push_back(Popup(u"New Business Card", Box(18, 100, 204, 120)));
    WindowView behind = FullScreen(u"Velnora");
    behind.controls.push_back(Control(1000, "Static", std::u16string(30, u'#'), Box(8, 130, 200, 13)));
    view.windows.push_back(behind);
    const Frame frame = RenderScreen(view);

    // Pixel (18, 100) falls in column 4, row 8, where the box's top left corner is drawn.
    const POINT corner = CellOfPixel({18, 100});
    EXPECT_EQ(frame.canvas.At(corner.x, corner.y).glyph, U"+");
    EXPECT_GE(Find(frame, corner.y, "New Business Card"), corner.x);
    const int close = Find(frame, corner.y, "[x]");
    ASSERT_GT(close, 0);
    ASSERT_NE(frame.TargetAt(close + 1, corner.y), nullptr);
    EXPECT_EQ(frame.TargetAt(close + 1, corner.y)->kind, TargetKind::Close);

    const int row = CellOfPixel({0, 130}).y;
    const std::string text = Row(frame, row);
    // The hashes start in column 2 and would run to column 31. The search starts at the dialog's
    // left edge in column 4, so just the two cells before it may still show them.
    EXPECT_EQ(text.find('#', static_cast<std::size_t>(corner.x)), std::string::npos)
        << "the dialog hides what lies behind it: " << text;
    EXPECT_NE(text.find('#'), std::string::npos) << "what is outside it still shows";
    // The navigation bar is the window front end's: the full-screen window's
    // title, and its Done dimmed, since a tap cannot work it under the dialog.
    EXPECT_EQ(Find(frame, 1, "Velnora"), 2) << Row(frame, 1);
    const int done = Find(frame, 1, "[Done]");
    ASSERT_GT(done, 0) << Row(frame, 1);
    EXPECT_NE(frame.canvas.At(done, 1).style & kDim, 0) << "drawn greyed";
    EXPECT_EQ(frame.TargetAt(done + 1, 1), nullptr) << "and no tap there";
}

TEST(TtyRender, ControlsOfWindowsBehindTakeNoTaps) {
    ScreenView view;
    // The popup starts at y 200, well below the label at y 34. The label stays in view, so the
    // missing target must come from the window order and not from being covered.
    view.windows.push_back(Popup(u"Top", Box(60, 200, 120, 60)));
    WindowView behind = FullScreen(u"Behind");
    behind.controls.push_back(Control(1000, "Static", u"Name:", Box(8, 34, 203, 13)));
    // SS_NOTIFY is what makes a static control report clicks, so the label would otherwise be a
    // fair candidate for a tap.
    behind.controls.back().style = SS_NOTIFY;
    view.windows.push_back(behind);
    const Frame frame = RenderScreen(view);
    EXPECT_EQ(frame.TargetAt(3, CellOfPixel({0, 34}).y), nullptr) << "the window behind takes no tap";
}

TEST(TtyRender, DisabledControlsAreDim) {
    ScreenView view;
    WindowView window = FullScreen(u"W");
    ControlView off = Control(5, "Static", u"Off", Box(8, 34, 60, 13));
    off.enabled = false;
    window.controls.push_back(off);
    window.controls.push_back(Control(6, "Static", u"On", Box(8, 60, 60, 13)));
    view.windows.push_back(window);
    const Frame frame = RenderScreen(view);
    // The two labels land in rows 4 and 6, so the style of one cannot spill into the cell read for
    // the other.
    EXPECT_TRUE((frame.canvas.At(2, CellOfPixel({0, 34 + 6}).y).style & kDim) != 0);
    EXPECT_TRUE((frame.canvas.At(2, CellOfPixel({0, 60 + 6}).y).style & kDim) == 0);
}

TEST(TtyRender, ToolbarButtonsAreFKeyLabelsInOrderWithoutSeparators) {
    ScreenView view;
    WindowView window = FullScreen(u"Velnora");
    MenuBarView bar;
    // The third entry, with id 0 and -1, is the separator.
    bar.buttons = {{32774, 0, {2, 296, 25, 317}},
                   {32775, 1, {25, 296, 48, 317}},
                   {0, -1, {48, 296, 54, 317}},
                   {32781, 3, {54, 296, 77, 317}}};
    window.menuBar = bar;
    view.windows.push_back(window);
    const Frame frame = RenderScreen(view);
    std::vector<std::pair<int, int>> places;
    for (const TapTarget& target : frame.targets) {
        if (target.kind == TargetKind::ToolbarButton) places.emplace_back(target.id, target.place);
    }
    // Places count from 1 over real buttons only: the fourth entry gets 3 because the separator
    // uses no number. Comparing vectors also fixes the order of the targets in the frame.
    EXPECT_EQ(places, (std::vector<std::pair<int, int>>{{32774, 1}, {32775, 2}, {32781, 3}}));
    const int row = CellOfPixel({0, 306}).y;
    const int f3 = Find(frame, row, "F3");
    ASSERT_GE(f3, 0) << Row(frame, row);
    EXPECT_LT(Find(frame, row, "F1"), Find(frame, row, "F2"));
    EXPECT_LT(Find(frame, row, "F2"), f3);
    const TapTarget* tap = frame.TargetAt(f3, row);
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->kind, TargetKind::ToolbarButton);
    EXPECT_EQ(tap->id, 32781);
    EXPECT_EQ((tap->rect.left + tap->rect.right) / 2, (54 + 77) / 2) << "the button's own middle";
}

TEST(TtyRender, RaisedInputPanelIsALineOverTheWindow) {
    ScreenView view;
    WindowView window = FullScreen(u"Name");
    window.controls.push_back(Control(7, "Static", std::u16string(30, u'#'), Box(8, 240, 200, 13)));
    view.windows.push_back(window);
    // The rectangle is set while the panel is still down, so the first check shows that sipUp, not
    // the rectangle, decides whether it is drawn.
    view.sipRect = {0, 214, 240, 294};
    EXPECT_EQ(Row(RenderScreen(view), CellOfPixel({0, 240}).y).find("input panel"), std::string::npos);
    view.sipUp = true;
    const Frame frame = RenderScreen(view);
    bool shown = false;
    // Pixels 214 to 293 cover rows 17 to 23. The caption may stand on any of them, so the loop
    // collects it in a flag, while the hashes, which lie on row 19, must be absent from every one.
    for (int row = CellOfPixel({0, 214}).y; row <= CellOfPixel({0, 293}).y; ++row) {
        shown = shown || Row(frame, row).find("input panel") != std::string::npos;
        EXPECT_EQ(Row(frame, row).find('#'), std::string::npos) << "the panel covers the window";
    }
    EXPECT_TRUE(shown);
}

// The card window's thirteen lines where the window system puts them.
struct CardLine {
    int id;
    std::u16string text;
    RECT rect;
};
// Listed by id, not from top to bottom: Email has id 1008 but stands between Mobile and Fax. Tops
// are at least 16 pixels apart, more than a 13-pixel cell, so no two lines need to share a row.
const std::vector<CardLine> kCardLines = {
    {1000, u"Name:", Box(8, 34, 195, 13)},
    {1001, u"Position:", Box(8, 50, 195, 13)},
    {1002, u"Company:", Box(8, 67, 195, 13)},
    {1003, u"Telephone:  x:", Box(8, 107, 195, 13)},
    {1004, u"Fax:  x:", Box(8, 156, 195, 13)},
    {1005, u"Pager:", Box(8, 172, 195, 13)},
    {1007, u"Street Addr: \n\n\n\n\n", Box(8, 213, 195, 13)},
    {1008, u"Email:", Box(8, 140, 195, 13)},
    {1009, u"Web Site:", Box(8, 189, 195, 13)},
    {1010, u"Slogans:", Box(8, 245, 195, 13)},
    {1011, u"Department:", Box(8, 83, 195, 13)},
    {1012, u"Mobile:", Box(8, 124, 195, 13)},
    {1013, u"Certifications:", Box(8, 229, 195, 13)},
};

WindowView CardWindow() {
    WindowView window = FullScreen(u"Velnora");
    for (const CardLine& line : kCardLines) {
        window.controls.push_back(Control(line.id, "Static", line.text, line.rect));
        // SS_NOTIFY lets the lines take taps, and SS_LEFTNOWORDWRAP keeps long text from wrapping
        // at words.
        window.controls.back().style = SS_NOTIFY | SS_LEFTNOWORDWRAP;
    }
    return window;
}

TEST(TtyRender, EveryCellOfACardLinesTextTapsThatLine) {
    ScreenView view;
    view.windows.push_back(CardWindow());
    const Frame frame = RenderScreen(view);
    std::set<int> rows;
    for (const CardLine& line : kCardLines) {
        SCOPED_TRACE(line.id);
        // Takes the text up to its first space, such as "Telephone:" or "Street"; with no space,
        // find gives npos and substr keeps it all. The prefixes are ASCII, so their byte length is
        // also their width in cells.
        const std::string prefix = vnr::Utf16ToUtf8(line.text.substr(0, line.text.find(u' ')));
        int row = -1;
        for (int r = 0; r < kFrameRows && row < 0; ++r) {
            // Asking for column 2 exactly keeps a match further along some other row from
            // counting.
            if (Find(frame, r, prefix) == 2) row = r;
        }
        ASSERT_GE(row, 0) << prefix << " is not drawn";
        // A set reports a repeated insert through second, so two lines drawn on one row fail here.
        EXPECT_TRUE(rows.insert(row).second) << "two lines on row " << row;
        for (int col = 2; col < 2 + static_cast<int>(prefix.size()); ++col) {
            const TapTarget* target = frame.TargetAt(col, row);
            ASSERT_NE(target, nullptr) << "column " << col;
            EXPECT_EQ(target->id, line.id) << "column " << col;
        }
    }
}

TEST(TtyRender, TheStylusCursorMarksTheCellsOfItsPlaceOnly) {
    ScreenView view;
    view.windows.push_back(CardWindow());
    Frame frame = RenderScreen(view);
    // The size of the target list stands for "not found", which the assertion after the loop rules
    // out before the index is used.
    std::size_t email = frame.targets.size();
    for (std::size_t i = 0; i < frame.targets.size(); ++i) {
        if (frame.targets[i].id == 1008) email = i;
    }
    ASSERT_LT(email, frame.targets.size());
    // MarkCursor takes an index into frame.targets, not a control id, and changes the canvas in
    // place, which is why this frame is not const.
    frame.MarkCursor(email);
    int marked = 0;
    for (int row = 0; row < kFrameRows; ++row) {
        for (int col = 0; col < kFrameCols; ++col) {
            // The scan covers the frame cells as well, so a mark that strays outside the screen is
            // caught too.
            if ((frame.canvas.At(col, row).style & kCursor) == 0) continue;
            ++marked;
            ASSERT_NE(frame.TargetAt(col, row), nullptr);
            EXPECT_EQ(frame.TargetAt(col, row)->id, 1008) << col << "," << row;
        }
    }
    EXPECT_GE(marked, 6) << "at least the cells of \"Email:\"";
}

TEST(TtyText, CharactersTakeTheCellsTheTerminalGivesThem) {
    struct Case {
        char32_t c;
        int width;
    };
    const std::vector<Case> cases = {
        {U'a', 1},
        {0xE9, 1} /* e acute */,
        {0x301, 0} /* combining acute */,
        {0x682A, 2} /* CJK */,
        {0x1F600, 2} /* emoji */,
        {0x200D, 0} /* zero-width joiner */,
        {0xFF21, 2} /* full-width A */,
        {0x0416, 1} /* Cyrillic */,
        {0xAC00, 2} /* Hangul syllable */,
    };
    for (const Case& c : cases) {
        // The code point is printed in hex so that a failure can be matched to the table.
        EXPECT_EQ(CellWidth(c.c), c.width) << std::hex << static_cast<unsigned>(c.c);
    }
}

TEST(TtyText, TextIsPutAndCutByDisplayWidth) {
    struct Case {
        std::u32string text;
        int limit;
        int written;
        std::u32string row;  // the first eight cells
    };
    // The limit and the result count cells, not characters. Four CJK characters fill all 8 cells,
    // so " Acme" is dropped; at limit 5 two of them take 4 cells and the fifth stays untouched.
    // Combining marks add nothing: three accented letters, six code points, write 3 cells.
    const std::vector<Case> cases = {
        {U"Acme", 8, 4, U"Acme...."},
        {U"\u682A\u5F0F\u4F1A\u793E Acme", 8, 8, U"\u682A\u5F0F\u4F1A\u793E"},
        {U"\u682A\u5F0F\u4F1A\u793E", 5, 4, U"\u682A\u5F0F...."},  // the third does not fit whole
        {U"Zoe\u0308 \u00C5ngstr\u00F6m", 8, 8, U"Zoe\u0308 \u00C5ngs"},
        {U"e\u0301e\u0301e\u0301", 8, 3, U"e\u0301e\u0301e\u0301....."},
        {U"\U0001F600!", 8, 3, U"\U0001F600!....."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        Canvas canvas(12, 1);
        // The canvas is wider than any limit used, so the limit does the cutting, and the dots
        // reveal cells that Put left alone.
        canvas.Fill(0, 0, 12, 1, U'.', kPlain);
        EXPECT_EQ(canvas.Put(0, 0, c.text, kPlain, c.limit), c.written);
        std::u32string first;
        // Glyphs are strings: a combining mark shares its base letter's cell, and the second cell
        // of a wide character adds nothing, so eight cells can give just four characters.
        for (int col = 0, cells = 0; cells < 8; ++col, ++cells) first += canvas.At(col, 0).glyph;
        EXPECT_EQ(Utf8(first), Utf8(c.row));
    }
}

TEST(TtyText, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
    Canvas canvas(6, 1);
    canvas.Put(0, 0, U"\u682A\u5F0F\u4F1A", kPlain);
    canvas.Put(1, 0, U"x", kPlain);  // the second half of the first
    canvas.Put(4, 0, U"y", kPlain);  // the first half of the third
    // The three characters held columns 0-1, 2-3 and 4-5. Writing at 1 blanks column 0, writing at
    // 4 blanks column 5, and the middle character is untouched.
    EXPECT_EQ(Utf8(canvas.RowText(0)), " x\u5F0Fy ");
}

TEST(TtyRender, EditTextOfWideCharactersStaysInItsBox) {
    ScreenView view;
    WindowView window = FullScreen(u"Company:");
    // 13 characters, 21 cells of text for a box of 20 cells.
    ControlView edit =
        Control(1021, "Edit", u"\u682A\u5F0F\u4F1A\u793E\u682A\u5F0F\u4F1A\u793E Acme", Box(9, 59, 120, 23));
    edit.selStart = edit.selEnd = 0;
    window.controls.push_back(edit);
    // Stands directly right of the edit: x 129 is column 22, while the edit's 20 cells are columns
    // 2 to 21. Text running one cell too far would overwrite the hash.
    window.controls.push_back(Control(7, "Static", u"#", Box(129, 59, 12, 23)));
    window.focus = edit.hwnd;
    view.windows.push_back(window);
    const Frame frame = RenderScreen(view);
    const int row = CellOfPixel({0, 59 + 11}).y;
    const std::string text = Row(frame, row);
    EXPECT_NE(text.find("\u682A\u5F0F\u4F1A\u793E\u682A\u5F0F\u4F1A\u793E Acm#"), std::string::npos)
        << "cut at the box's 20 cells, and what lies right of it still shows: " << text;
    ASSERT_TRUE(frame.caret);
    EXPECT_EQ(frame.caret->x, 2);

    // With the caret at the end it scrolls, counting cells.
    view.windows[0].controls[0].selStart = view.windows[0].controls[0].selEnd = 13;
    const Frame scrolled = RenderScreen(view);
    ASSERT_TRUE(scrolled.caret);
    // The text is 21 cells and the caret needs one of the box's 20. Scrolling off the first wide
    // character removes two cells, so 19 remain before the caret, which lands in the last cell.
    // Counting characters would see 13 and not scroll.
    EXPECT_EQ(scrolled.caret->x, 2 + 19) << Row(scrolled, row);
    EXPECT_NE(Row(scrolled, row).find("Acme_"), std::string::npos) << Row(scrolled, row);
}

TEST(TtyRender, ALabelNeverRunsIntoTheBoxBesideIt) {
    struct Case {
        std::u16string label;
        RECT labelRect;
        std::string shown;
    };
    // Labels and boxes of the name editor, as the window system places them.
    const std::vector<Case> cases = {
        {u"Middle Name:", Box(8, 104, 66, 13), "Middle Name_"},
        {u"First Name:", Box(8, 72, 57, 13), "First Name:_"},  // runs on into a free cell
        {u"Title:", Box(8, 39, 26, 13), "Title:"},
    };
    // The edit's left edge at x 75 is column 13. "Middle Name:" has twelve characters and would
    // reach that column from column 2, so it loses its colon; "First Name:" has eleven and ends in
    // column 12, just short of the box.
    for (const Case& c : cases) {
        SCOPED_TRACE(vnr::Utf16ToUtf8(c.label));
        ScreenView view;
        WindowView window = FullScreen(u"Dialog");
        // Starting 5 pixels above the label with a height of 23 puts both middles at top + 6,
        // hence on the same row. The edit is added before the label, so the label comes later in
        // the control list and must still give way.
        window.controls.push_back(Control(1016, "Edit", u"", Box(75, c.labelRect.top - 5, 120, 23)));
        window.controls.push_back(Control(-1, "Static", c.label, c.labelRect));
        view.windows.push_back(window);
        const Frame frame = RenderScreen(view);
        const int row = CellOfPixel({0, c.labelRect.top + 6}).y;
        EXPECT_EQ(Find(frame, row, c.shown), 2) << Row(frame, row);
        const int boxCol = CellOfPixel({75 + 3, 0}).x;
        EXPECT_EQ(frame.canvas.At(boxCol, row).glyph, U"_") << "the box's first cell";
    }
}

TEST(TtyRender, AnOpenListShowsItsRowsOverTheDialogEachTappingItsItem) {
    ScreenView view;
    WindowView window = Popup(u"Select Card", Box(18, 100, 204, 120));
    ControlView combo = Control(1022, "ComboBox", u"Name 12", Box(30, 130, 180, 20));
    for (int i = 0; i < 30; ++i) combo.items.push_back(u"Name " + vnr::Utf8ToUtf16(std::to_string(i)));
    combo.dropped = true;
    // Five rows of 13 pixels plus a one-pixel border above and below, which is why row middles are
    // counted from y 151 further down.
    combo.listRect = Box(30, 150, 180, 5 * 13 + 2);
    combo.listFirst = 10;
    combo.listRows = 5;
    combo.listScrolls = true;
    combo.listHot = 12;
    window.controls.push_back(combo);
    window.controls.push_back(Control(1, "Button", u"OK", Box(90, 170, 60, 20)));  // under the list
    view.windows.push_back(window);
    view.sipButton = Box(214, 296, 24, 22);
    const Frame frame = RenderScreen(view);

    for (int row = 0; row < 5; ++row) {
        const int line = CellOfPixel({0, 151 + 13 * row + 6}).y;
        const std::string name = "Name " + std::to_string(10 + row);
        const int col = Find(frame, line, name);
        ASSERT_GE(col, 0) << Row(frame, line);
        const TapTarget* item = frame.TargetAt(col + 1, line);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(item->kind, TargetKind::ListItem);
        // The target's id is the item's index in the whole list, not its row on screen: with
        // listFirst at 10, the top row taps item 10.
        EXPECT_EQ(item->id, 10 + row);
        // The list is drawn in reverse and the hot item is the one left plain, so item 12 must be
        // the only row, 12 - 10 = 2, without kReverse.
        EXPECT_EQ((frame.canvas.At(col, line).style & kReverse) == 0, row == 2) << "the hot item stands out";
    }
    EXPECT_EQ(Find(frame, CellOfPixel({0, 176}).y, "[OK]"), -1) << "the list covers the button";
    // The arrows share a column at the list's right edge, x 207 or column 35: up on the first list
    // row, 13, and down on the last, 17.
    const int arrows = CellOfPixel({30 + 180 - 3, 0}).x;
    const TapTarget* up = frame.TargetAt(arrows, CellOfPixel({0, 157}).y);
    const TapTarget* down = frame.TargetAt(arrows, CellOfPixel({0, 209}).y);
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(up->kind, TargetKind::ListScroll);
    EXPECT_EQ(up->id, -1);
    EXPECT_EQ(down->id, +1);

    const TapTarget* sip = frame.TargetAt(CellOfPixel({226, 0}).x, CellOfPixel({0, 307}).y);
    ASSERT_NE(sip, nullptr);
    EXPECT_EQ(sip->kind, TargetKind::SipButton);
    EXPECT_GE(Find(frame, CellOfPixel({0, 307}).y, "Kb^"), 0) << "the panel is down: a tap raises it";
}

// With a single row, the first and last list rows are the same, so the two arrows cannot stand one
// above the other and must share that row.
TEST(TtyRender, AScrollingListOfOneRowHasAnArrowUpAndAnArrowDown) {
    ScreenView view;
    WindowView window = Popup(u"Select Card", Box(18, 100, 204, 120));
    ControlView combo = Control(1022, "ComboBox", u"Name 1", Box(30, 130, 180, 20));
    for (int i = 0; i < 3; ++i) combo.items.push_back(u"Name " + vnr::Utf8ToUtf16(std::to_string(i)));
    combo.dropped = true;
    combo.listRect = Box(30, 151, 180, 13 + 2);
    combo.listFirst = 1;
    combo.listRows = 1;
    combo.listScrolls = true;
    window.controls.push_back(combo);
    view.windows.push_back(window);
    const Frame frame = RenderScreen(view);

    const int line = CellOfPixel({0, 152 + 6}).y;
    const int col = Find(frame, line, "Name 1");
    ASSERT_GE(col, 0) << Row(frame, line);
    const TapTarget* item = frame.TargetAt(col, line);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind, TargetKind::ListItem);
    // Right of the item, on its row: up, then down.
    std::vector<std::pair<int, std::string>> arrows;
    for (int c = col; c < kFrameCols; ++c) {
        const TapTarget* target = frame.TargetAt(c, line);
        if (target == nullptr || target->kind != TargetKind::ListScroll) continue;
        const std::u32string& glyph = frame.canvas.At(c, line).glyph;
        // Narrowing each character to char is enough here because the expected arrows are ASCII.
        arrows.emplace_back(target->id, std::string(glyph.begin(), glyph.end()));
    }
    using Arrow = std::pair<int, std::string>;
    // Exact equality means each arrow takes one cell, with up left of down; a missing, repeated or
    // swapped arrow fails.
    EXPECT_EQ(arrows, (std::vector<Arrow>{{-1, "^"}, {+1, "v"}})) << Row(frame, line);
}

TEST(TtyRender, AMessageBoxShowsTheSymbolOfItsType) {
    struct Case {
        MessageIcon icon;
        std::string glyph;
    };
    for (const Case& c : {Case{MessageIcon::Error, "(X)"}, Case{MessageIcon::Warning, "/!\\"},
                          Case{MessageIcon::Question, "(?)"}, Case{MessageIcon::Information, "(i)"}}) {
        SCOPED_TRACE(c.glyph);
        ScreenView view;
        WindowView box = Popup(u"Wait", Box(12, 120, 216, 100));
        box.messageBox = true;
        box.icon = c.icon;
        box.iconRect = Box(20, 150, 32, 32);
        box.controls.push_back(Control(-1, "Static", u"Sure?", Box(70, 150, 140, 30)));
        view.windows.push_back(box);
        const Frame frame = RenderScreen(view);
        const int row = CellOfPixel({0, 166}).y;
        // The symbol starts at the icon's left edge, in column 4, on the row of its middle: y 150
        // + 16 = 166 is row 13.
        EXPECT_EQ(Find(frame, row, c.glyph), CellOfPixel({20 + 3, 0}).x) << Row(frame, row);
    }
}

}  // namespace

// Stands outside the unnamed namespace but can still use its helpers, and the names its using
// directives bring in, because an unnamed namespace is visible to the rest of its file.
TEST(TtyRender, TheShellsNoticeIsFramedOverTheScreenAndWrapsItsText) {
    ScreenView view;
    view.windows.push_back(FullScreen(u"Velnora"));
    // At 41 characters the notice is longer than the 40 screen columns, so it cannot fit on one
    // row.
    view.notice = u"No device answered at 192.168.100.200:650";
    const Frame frame = RenderScreen(view);
    std::string shown;
    int rowsWithText = 0;
    for (int row = 0; row < frame.canvas.Rows(); ++row) {
        const std::string text = Row(frame, row);
        // These fragments pick out the rows that belong to the notice. The last one must be found
        // unbroken, so wrapping has to happen between words and not inside the address.
        if (text.find("No device") != std::string::npos || text.find("answered") != std::string::npos ||
            text.find("192.168.100.200:650") != std::string::npos) {
            ++rowsWithText;
            shown += text;
        }
    }
    EXPECT_GE(rowsWithText, 1);
    // Looked up in the joined rows, since a word may stand on any line of the wrapped text.
    for (const char* word : {"No", "device", "answered", "at", "192.168.100.200:650"}) {
        EXPECT_NE(shown.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(Find(frame, 1, "Velnora"), 2) << "the bars stay";
    // An empty optional means no notice, so rendering the same view again must leave no trace of
    // its text.
    view.notice.reset();
    for (int row = 0; row < RenderScreen(view).canvas.Rows(); ++row) {
        EXPECT_EQ(Row(RenderScreen(view), row).find("answered"), std::string::npos);
    }
}
