/*
 * Turns a ScreenView into a grid of terminal cells and records for each cell which tap target it
 * shows. RenderScreen hands a fresh Frame to Painter, which collects the targets first and then
 * paints from back to front. Claim overwrites earlier owners just as drawing overwrites earlier
 * glyphs, so the order of painting also decides where a tap goes. Device pixels become cells
 * through CellOfPixel, with CellsTouched and CellsOwned for rectangles. Text reaches the cells
 * through Canvas::Put, which clips it and keeps wide clusters whole.
 */
#include "platform/screen/tty/TtyCanvas.h"

#include <algorithm>

#include "platform/base/Utf.h"
#include "platform/screen/tty/DisplayWidth.h"
#include "platform/screen/tty/GraphemeWidth.h"
#include "platform/shell/ShellNotice.h"
#include "platform/window/ComboListParts.h"
#include "platform/window/Controls.h"
#include "platform/window/PrefixText.h"
#include "platform/window/WinConst.h"

namespace vnr::screen::tty {
namespace {

// A rectangle of canvas cells, the frame's offset included.
struct CellRect {
    int col = 0;
    int row = 0;
    int cols = 0;
    int rows = 0;
    bool Empty() const { return cols <= 0 || rows <= 0; }
};

// Every cell a rectangle touches: what a window covers.
CellRect CellsTouched(const RECT& r) {
    if (r.right <= r.left || r.bottom <= r.top) return {};
    const POINT topLeft = CellOfPixel({r.left, r.top});
    // The right and bottom edges lie just outside the rectangle, so the last pixel inside is one
    // less; without that, a window ending on a cell boundary would cover one more column or row.
    const POINT bottomRight = CellOfPixel({r.right - 1, r.bottom - 1});
    return {topLeft.x, topLeft.y, bottomRight.x - topLeft.x + 1, bottomRight.y - topLeft.y + 1};
}

// The cells whose middle lies in [from, to) along one axis, else the one cell
// under the middle of it; as canvas indexes from `first`.
std::pair<int, int> CellSpan(LONG from, LONG to, int size) {
    // Rounds up to the first cell whose middle is not before `from`. With a size of 8, the span 5
    // to 21 gives cells 1 and 2 (middles 12 and 20), returned as {2, 2} since canvas index 0 is
    // the frame.
    const int firstCell = static_cast<int>((from - size / 2 + size - 1) / size);
    const int lastCell = static_cast<int>((to - 1 - size / 2) / size);
    if (from >= to) return {0, 0};
    // Too narrow to hold the middle of a cell: with a size of 8, the span 5 to 11 has its middle
    // at 8, in cell 1, and gives {2, 1}.
    if (lastCell < firstCell) return {static_cast<int>((from + to) / 2 / size) + 1, 1};
    return {firstCell + 1, lastCell - firstCell + 1};
}

// The cells a control owns: those whose middle lies in it, and the one under
// its own middle.
CellRect CellsOwned(const RECT& r) {
    if (r.right <= r.left || r.bottom <= r.top) return {};
    auto [col, cols] = CellSpan(r.left, r.right, kCellWidth);
    auto [row, rows] = CellSpan(r.top, r.bottom, kCellHeight);
    const POINT middle = CellOfPixel({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    // The cell under the control's middle can lie just outside the span, which is then stretched
    // to take it in. With cells 8 wide, a control from 4 to 12 spans column 1 only, but its
    // middle, 8, is in column 2, so `cols` becomes 2.
    if (middle.x < col) cols += col - middle.x, col = middle.x;
    if (middle.x >= col + cols) cols = middle.x - col + 1;
    if (middle.y < row) rows += row - middle.y, row = middle.y;
    if (middle.y >= row + rows) rows = middle.y - row + 1;
    return {col, row, cols, rows};
}

// The row a one-line control draws on: the one under its middle, so that a
// label and the box beside it share a row.
int LineRow(const RECT& r) {
    return CellOfPixel({r.left, (r.top + r.bottom) / 2}).y;
}

// An edit box's free room is drawn as a line, so that an empty box shows.
constexpr char32_t kEditFill = U'_';

// Paints one view into one Frame. The object holds state for the window in hand (m_used,
// m_inside), which Window resets before it draws the controls.
class Painter {
public:
    explicit Painter(Frame& frame) : m_frame(frame) {}

    void Paint(const ScreenView& view);

private:
    // The cells of `cells` inside the screen now show the place at `index`.
    void Claim(const CellRect& cells, int index);
    int IndexOf(TargetKind kind, HWND hwnd = nullptr, int id = 0, std::u16string_view text = {}) const;

    void NavigationBar(const ScreenView& view);
    void Window(const WindowView& window, bool top);
    void Control(const WindowView& window, const ControlView& control, bool top);
    void StaticControl(const ControlView& control, CellRect cells, std::uint8_t style, int index);
    // How many cells right of `cells` on `row` no control of the window owns.
    int FreeCellsRightOf(const CellRect& cells, int row) const;
    void EditControl(const ControlView& control, const CellRect& cells, std::uint8_t style, bool focused);
    void MenuBar(const MenuBarView& bar);
    void SipButton(const RECT& button, bool sipUp);
    void InputPanel(const RECT& panel);
    void Notice(const std::u16string& text);
    void OpenList(const ControlView& combo);
    void MessageIconOf(const WindowView& window);

    Canvas& C() { return m_frame.canvas; }

    // Borrowed from the caller, so it must outlive the painter.
    Frame& m_frame;
    // The cells the controls of the window being drawn own, and how far it
    // reaches.
    std::vector<bool> m_used = std::vector<bool>(kFrameCols * kFrameRows, false);
    CellRect m_inside;
};

// Clipped to the screen proper, so the border at column and row 0 never gets an owner. An index of
// -1 takes the cells away from whatever claimed them before.
void Painter::Claim(const CellRect& cells, int index) {
    for (int r = std::max(cells.row, 1); r < cells.row + cells.rows && r <= kScreenRows; ++r) {
        for (int c = std::max(cells.col, 1); c < cells.col + cells.cols && c <= kScreenCols; ++c) {
            m_frame.owner[static_cast<std::size_t>(r * kFrameCols + c)] = index;
        }
    }
}

// Linear search by kind and by the one key that tells targets of that kind apart; the other
// arguments are ignored. Returns -1 when there is no such target, which Claim takes as "no owner",
// so most callers pass the result on unchecked.
int Painter::IndexOf(TargetKind kind, HWND hwnd, int id, std::u16string_view text) const {
    for (std::size_t i = 0; i < m_frame.targets.size(); ++i) {
        const TapTarget& t = m_frame.targets[i];
        if (t.kind != kind) continue;
        bool same = true;
        switch (kind) {
            case TargetKind::Control:
                same = t.hwnd == hwnd;
                break;
            case TargetKind::ToolbarButton:
                same = t.id == id;
                break;
            case TargetKind::PanelKey:
                same = t.text == text;
                break;
            case TargetKind::ListItem:
            case TargetKind::ListScroll:
                same = t.hwnd == hwnd && t.id == id;
                break;
            // These are matched by kind alone, so the first one in the list is the answer.
            case TargetKind::Done:
            case TargetKind::Close:
            case TargetKind::SipButton:
                break;
        }
        if (same) return static_cast<int>(i);
    }
    return -1;
}

void Painter::Paint(const ScreenView& view) {
    // Must come before any drawing: IndexOf searches this list, and the indexes stored by Claim
    // point into it.
    m_frame.targets = TapTargetsOf(view);
    C().Box(0, 0, kFrameCols, kFrameRows, kDim);
    // The front window is first in the list, so walking backwards paints it last. Only that one is
    // drawn as `top`, which lets its controls and caption boxes take taps.
    for (auto it = view.windows.rbegin(); it != view.windows.rend(); ++it) {
        Window(*it, &*it == &view.windows.front());
    }
    // The search runs from the front this time: the frontmost window that has a menu bar supplies
    // it, even if a dialog without one lies before it.
    for (const WindowView& window : view.windows) {
        if (window.menuBar) {
            MenuBar(*window.menuBar);
            break;
        }
    }
    if (view.sipButton) SipButton(*view.sipButton, view.sipUp);
    if (view.sipUp) InputPanel(view.sipRect);
    // An open list lies over everything of its window.
    if (!view.windows.empty()) {
        for (const ControlView& control : view.windows.front().controls) {
            if (control.visible && control.dropped) OpenList(control);
        }
    }
    NavigationBar(view);
    if (view.notice) Notice(*view.notice);
}

// The shell's notice over everything, framed, its lines centred.
void Painter::Notice(const std::u16string& text) {
    const CellRect cells = CellsTouched(shell::kNoticeRect);
    C().Fill(cells.col, cells.row, cells.cols, cells.rows, U' ', kPlain);
    C().Box(cells.col, cells.row, cells.cols, cells.rows, kBold);
    // Two columns on each side are left for the frame and a blank, and a row above and below for
    // the frame.
    const int width = cells.cols - 4;
    const std::vector<std::u32string> lines = LayOut(Utf16ToUtf32(text), width, true);
    const int rows = std::min<int>(static_cast<int>(lines.size()), cells.rows - 2);
    // Centres the block between the frame rows: with 7 rows and 3 lines, 5 rows are inside, one
    // stays blank above, and the text starts 2 below the top. Lines beyond the room are dropped.
    const int first = cells.row + 1 + (cells.rows - 2 - rows) / 2;
    for (int i = 0; i < rows; ++i) {
        const std::u32string& line = lines[static_cast<std::size_t>(i)];
        C().Put(cells.col + 2 + (width - TextWidth(line)) / 2, first + i, line, kBold, width);
    }
}

void Painter::SipButton(const RECT& button, bool sipUp) {
    const CellRect cells = CellsOwned(button);
    // Not above the first row that MenuBar fills, so that the label stands on the bar even when
    // the button's middle falls in a row the bar only partly covers.
    const int row = std::max(CellOfPixel({0, Geometry().menuBar.top + kCellHeight - 1}).y, LineRow(button));
    // It shows which way a tap moves the panel.
    C().Put(cells.col, row, FitToWidth(sipUp ? U"Kbv" : U"Kb^", cells.cols), kReverse | kBold, cells.cols);
    CellRect claimed = cells;
    claimed.row = std::min(cells.row, row);
    // Stretched down to the last screen row, so that a tap below the label still hits the button.
    claimed.rows = std::max(cells.rows, kScreenRows + 1 - claimed.row);
    Claim(claimed, IndexOf(TargetKind::SipButton));
}

void Painter::OpenList(const ControlView& combo) {
    const CellRect list = CellsOwned(combo.listRect);
    if (list.Empty()) return;
    const vnr::win::ComboListParts parts = vnr::win::ComboListPartsOf(combo.listRect, combo.listScrolls);
    C().Fill(list.col, list.row, list.cols, list.rows, U' ', kReverse);
    // Clears the whole list first, so that rows without an item do not pass taps to the controls
    // beneath; items and arrows claim their own cells afterwards.
    Claim(list, -1);
    // The scroll arrows take the last column, top half up and bottom half
    // down; a list of one row has them side by side in the last two.
    const bool arrowsSideBySide = list.rows == 1;
    const int arrowCols = !combo.listScrolls ? 0 : arrowsSideBySide ? 2 : 1;
    for (int row = 0; row < combo.listRows; ++row) {
        const int index = combo.listFirst + row;
        // A list may have more rows than items left from `listFirst`; the rest stay blank.
        if (index < 0 || index >= static_cast<int>(combo.items.size())) break;
        const int line = CellsOwned(parts.Row(row)).row;
        // The item stops short of the arrow cells, so neither its text nor its claim reaches them.
        const CellRect cells{list.col, line, list.cols - arrowCols, 1};
        const bool hot = index == combo.listHot;
        // The list is in reverse video, so the hot item stands out by being bold without the
        // reverse.
        C().Put(cells.col, line,
                FitToWidth(Utf16ToUtf32(combo.items[static_cast<std::size_t>(index)]), cells.cols),
                hot ? kBold : kReverse, cells.cols);
        Claim(cells, IndexOf(TargetKind::ListItem, combo.hwnd, index));
    }
    if (!combo.listScrolls) return;
    const int col = list.col + list.cols - 1;
    if (arrowsSideBySide) {
        C().Put(col - 1, list.row, U"^", kBold);
        Claim({col - 1, list.row, 1, 1}, IndexOf(TargetKind::ListScroll, combo.hwnd, -1));
        C().Put(col, list.row, U"v", kBold);
        Claim({col, list.row, 1, 1}, IndexOf(TargetKind::ListScroll, combo.hwnd, +1));
        return;
    }
    // With 5 rows, `half` is 2: rows 0 and 1 scroll up, rows 2 to 4 scroll down. The claims follow
    // this split, while only the first and last rows show an arrow head.
    const int half = list.rows / 2;
    for (int r = 0; r < list.rows; ++r) {
        const bool up = r < half;
        const std::u32string arrow = r == 0 ? U"^" : r == list.rows - 1 ? U"v" : U"|";
        C().Put(col, list.row + r, arrow, kBold);
        Claim({col, list.row + r, 1, 1}, IndexOf(TargetKind::ListScroll, combo.hwnd, up ? -1 : +1));
    }
}

void Painter::MessageIconOf(const WindowView& window) {
    const CellRect cells = CellsOwned(window.iconRect);
    if (cells.Empty()) return;
    std::u32string glyph;
    switch (window.icon) {
        case MessageIcon::Error:
            glyph = U"(X)";
            break;
        case MessageIcon::Warning:
            glyph = U"/!\\";
            break;
        case MessageIcon::Question:
            glyph = U"(?)";
            break;
        case MessageIcon::Information:
            glyph = U"(i)";
            break;
        case MessageIcon::None:
            return;
    }
    // At least three cells, the width of each glyph, even when the icon owns fewer.
    C().Put(cells.col, LineRow(window.iconRect), glyph, kBold, std::max(cells.cols, 3));
}

void Painter::NavigationBar(const ScreenView& view) {
    const CellRect bar = CellsTouched(Geometry().navigationBar);
    C().Fill(bar.col, bar.row, bar.cols, bar.rows, U' ', kReverse);
    Claim(bar, -1);
    const NavigationBarView nav = NavigationBarOf(view);
    constexpr std::u32string_view kDone = U"[Done]";
    // The button's six cells and the blank after it. On a bar of 30 columns starting at column 1,
    // the title may take columns 2 to 22, [Done] takes 24 to 29, and column 23 stays blank between
    // them.
    const int doneCols = nav.done ? static_cast<int>(kDone.size()) + 1 : 0;
    C().Put(bar.col + 1, bar.row, Utf16ToUtf32(nav.title), kReverse | kBold, bar.cols - 2 - doneCols);
    if (nav.done) {
        // Dim while a dialog lies over its window: a tap there does nothing.
        const int col = bar.col + bar.cols - static_cast<int>(kDone.size()) - 1;
        // The whole bar was claimed with -1 above, so a dim button takes no taps unless the claim
        // below is made.
        C().Put(col, bar.row, kDone, nav.doneWorks ? kReverse | kBold : kReverse | kDim);
        if (nav.doneWorks)
            Claim({col, bar.row, static_cast<int>(kDone.size()), bar.rows}, IndexOf(TargetKind::Done));
    }
}

void Painter::Window(const WindowView& window, bool top) {
    const CellRect cells = CellsTouched(window.rect);
    if (cells.Empty()) return;
    C().Fill(cells.col, cells.row, cells.cols, cells.rows, U' ', kPlain);
    // The window's own cells belong to no target, which also hides the targets of the windows
    // behind it. The controls claim theirs on top of this, so it has to come first.
    Claim(cells, -1);
    if (!window.fullScreen) {
        C().Box(cells.col, cells.row, cells.cols, cells.rows, kPlain);
        const int closeCols = window.closeBox ? 3 : 0;
        if (!window.caption.empty()) {
            // The limit keeps the caption clear of the corner and the boxes at the right. In a
            // window of 30 columns at column 1 with both boxes, [x] takes columns 27 to 29, [ok]
            // 23 to 26, and the caption ends by column 21.
            C().Put(cells.col + 2, cells.row, U" " + Utf16ToUtf32(window.caption) + U" ", kBold,
                    cells.cols - 4 - closeCols - (window.doneButton ? 4 : 0));
        }
        if (window.closeBox) {
            const int col = cells.col + cells.cols - 1 - closeCols;
            C().Put(col, cells.row, U"[x]", kBold);
            // Behind another window the box is drawn but takes no taps.
            if (top) Claim({col, cells.row, closeCols, 1}, IndexOf(TargetKind::Close));
        }
        if (window.doneButton) {
            // A dialog's own Done, on its caption left of the close box.
            const int col = cells.col + cells.cols - 1 - closeCols - 4;
            C().Put(col, cells.row, U"[ok]", kBold);
            if (top) Claim({col, cells.row, 4, 1}, IndexOf(TargetKind::Done));
        }
    }
    // Every visible control is marked before the first one is drawn, because a label that runs on
    // to the right must also stop at controls that come later in the list.
    m_used.assign(m_used.size(), false);
    // A framed window loses one cell on each side, so a label running on cannot overwrite its
    // border.
    m_inside =
        window.fullScreen ? cells : CellRect{cells.col + 1, cells.row + 1, cells.cols - 2, cells.rows - 2};
    for (const ControlView& control : window.controls) {
        if (!control.visible) continue;
        const CellRect owned = CellsOwned(control.rect);
        for (int r = owned.row; r < owned.row + owned.rows; ++r) {
            for (int c = owned.col; c < owned.col + owned.cols; ++c) {
                if (c >= 0 && c < kFrameCols && r >= 0 && r < kFrameRows)
                    m_used[static_cast<std::size_t>(r * kFrameCols + c)] = true;
            }
        }
    }
    for (const ControlView& control : window.controls) Control(window, control, top);
    if (window.messageBox) MessageIconOf(window);
}

// Counts up to the first cell owned by a control, the inner edge of the window or the last screen
// column, whichever comes first. It reads m_used and m_inside, so it holds only for the window
// being drawn.
int Painter::FreeCellsRightOf(const CellRect& cells, int row) const {
    int free = 0;
    for (int c = cells.col + cells.cols; c < m_inside.col + m_inside.cols && c <= kScreenCols; ++c, ++free) {
        if (m_used[static_cast<std::size_t>(row * kFrameCols + c)]) break;
    }
    return free;
}

void Painter::Control(const WindowView& window, const ControlView& control, bool top) {
    if (!control.visible) return;
    CellRect cells = CellsOwned(control.rect);
    if (cells.Empty()) return;
    // The null check keeps a control without a handle from passing as focused when the window has
    // no focus either.
    const bool focused = top && control.hwnd != nullptr && control.hwnd == window.focus;
    std::uint8_t style = control.enabled && window.enabled ? kPlain : kDim;
    // A combo box's rectangle takes in its list; the box itself is one line.
    if (control.className == "ComboBox") {
        // The row is taken from near the top edge, since the middle of the whole rectangle could
        // fall in the list part. The rest of the rectangle is left unclaimed.
        cells.row = CellOfPixel({control.rect.left, control.rect.top + 11}).y;
        cells.rows = 1;
    }
    // Controls of windows behind the top one are claimed with -1: they are shown but cannot be
    // tapped.
    const int index = top ? IndexOf(TargetKind::Control, control.hwnd) : -1;
    Claim(cells, index);
    // std::clamp needs an upper bound no lower than its lower one; the check for empty cells above
    // makes sure of at least one row.
    const int middleRow = std::clamp(LineRow(control.rect), cells.row, cells.row + cells.rows - 1);

    if (control.className == "Static") {
        StaticControl(control, cells, style, index);
    } else if (control.className == "Edit") {
        EditControl(control, cells, style, focused);
    } else if (control.className == "Button") {
        const std::u32string label = U"[" + Utf16ToUtf32(win::ParsePrefix(control.text, false).shown) + U"]";
        if ((control.style & BS_DEFPUSHBUTTON) != 0) style |= kBold;
        if (focused) style |= kReverse;
        const int width = std::min(cells.cols, TextWidth(label));
        // `width` is capped at the control's cells, so the centring offset cannot be negative, and
        // a long label is cut on the right and loses its closing bracket.
        C().Put(cells.col + (cells.cols - width) / 2, middleRow, label, style, width);
    } else if (control.className == "ComboBox") {
        if (focused) style |= kReverse;
        // The brackets and the "v" take three cells, so a box of 10 cells shows 7 cells of text.
        // For a box narrower than three, FitToWidth returns nothing and the limit cuts the rest.
        C().Put(cells.col, cells.row, U"[" + FitToWidth(Utf16ToUtf32(control.text), cells.cols - 3) + U"v]",
                style, cells.cols);
    } else {
        C().Put(cells.col, cells.row, FitToWidth(Utf16ToUtf32(control.text), cells.cols), style, cells.cols);
    }
}

// Takes `cells` by value because a one-line label may widen its own copy. `index` is the label's
// target, or -1, and is used again for the cells it runs on into.
void Painter::StaticControl(const ControlView& control, CellRect cells, std::uint8_t style, int index) {
    const DWORD type = control.style & SS_TYPEMASK;
    const int lineRow = std::clamp(LineRow(control.rect), cells.row, cells.row + cells.rows - 1);
    if (type == SS_ICON || type == SS_BITMAP) {
        C().Put(cells.col, lineRow, type == SS_ICON ? U"[icon]" : U"[picture]", style, cells.cols);
        return;
    }
    const std::u32string text =
        Utf16ToUtf32(win::ParsePrefix(control.text, (control.style & SS_NOPREFIX) != 0).shown);
    if (cells.rows == 1) {
        // One line. The terminal's cells are wider than the device's letters,
        // so a plain label that does not fit runs on into cells that no
        // control owns; a line that takes taps keeps to its own width.
        std::u32string line = LayOut(text, 1 << 16, false).front();
        cells.row = lineRow;
        cells.rows = 1;
        // Only left-aligned text can grow to the right without its start moving.
        if (type == SS_LEFT && (control.style & SS_NOTIFY) == 0) {
            // Takes no more than the text needs: a label 12 cells wide that owns 8, with 3 free
            // cells beside it, gets min(3, 4) = 3 and is then cut to 11.
            const int more =
                std::min(FreeCellsRightOf(cells, lineRow), std::max(0, TextWidth(line) - cells.cols));
            // A tap on the part that ran on counts as a tap on the label itself.
            Claim({cells.col + cells.cols, lineRow, more, 1}, index);
            cells.cols += more;
        }
        // Cut to the final width, so that the offsets for centred and right-aligned text below
        // cannot be negative.
        line = LayOut(line, cells.cols, false).front();
        const int width = TextWidth(line);
        int col = cells.col;
        if (type == SS_CENTER) col += (cells.cols - width) / 2;
        if (type == SS_RIGHT) col += cells.cols - width;
        C().Put(col, lineRow, line, style, cells.col + cells.cols - col);
        return;
    }
    // Wrapped at blanks unless the style forbids it, in which case each line is cut at the right
    // edge. Lines below the last row are dropped.
    const auto lines = LayOut(text, cells.cols, type != SS_LEFTNOWORDWRAP);
    for (int i = 0; i < cells.rows && i < static_cast<int>(lines.size()); ++i) {
        const std::u32string& line = lines[static_cast<std::size_t>(i)];
        const int width = TextWidth(line);
        int col = cells.col;
        if (type == SS_CENTER) col += (cells.cols - width) / 2;
        if (type == SS_RIGHT) col += cells.cols - width;
        C().Put(col, cells.row + i, line, style, cells.col + cells.cols - col);
    }
}

void Painter::EditControl(const ControlView& control, const CellRect& cells, std::uint8_t style,
                          bool focused) {
    std::u32string text = Utf16ToUtf32(control.text);
    // One star for each character rather than each UTF-16 unit, so the caret and selection indexes
    // below still fit.
    if ((control.style & ES_PASSWORD) != 0) text.assign(text.size(), U'*');
    // A multiline box is shown from its first line and does not scroll; lines beyond its rows are
    // not drawn.
    if ((control.style & ES_MULTILINE) != 0) {
        std::u32string flat;
        for (char32_t c : text) {
            if (c != U'\r') flat += c;
        }
        const auto lines = LayOut(flat, cells.cols, true);
        for (int i = 0; i < cells.rows; ++i) {
            const std::u32string line =
                i < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(i)] : U"";
            C().Put(cells.col, cells.row + i, FitToWidth(line, cells.cols, kEditFill), style | kUnderline);
        }
        if (focused) {
            // The caret stands at the end of the last line shown, whatever the selection is. A
            // full line puts it on the last cell rather than past the box.
            const int last =
                std::min(cells.rows, static_cast<int>(std::max<std::size_t>(lines.size(), 1))) - 1;
            const int used =
                last < static_cast<int>(lines.size()) ? TextWidth(lines[static_cast<std::size_t>(last)]) : 0;
            m_frame.caret = POINT{cells.col + std::min(used, cells.cols - 1), cells.row + last};
        }
        return;
    }
    // The selection and the caret count UTF-16 units; the text shown counts
    // characters.
    auto charIndex = [&control](int unit) {
        int index = 0;
        for (int i = 0; i < unit && i < static_cast<int>(control.text.size()); ++i) {
            const char16_t u = control.text[static_cast<std::size_t>(i)];
            if (!IsLowSurrogate(u) || i == 0) ++index;
        }
        return index;
    };
    const int row = std::clamp(LineRow(control.rect), cells.row, cells.row + cells.rows - 1);
    const int width = cells.cols;
    const int length = static_cast<int>(text.size());
    // The caret is at selEnd, which may lie before selStart when the selection was made backwards.
    const int caret = std::clamp(charIndex(control.selEnd), 0, length);
    // Scrolled so that the caret stays in view, as the box itself scrolls.
    int first = caret;
    // Steps back while the text up to the caret stays narrower than the box, which keeps one cell
    // for the caret itself. With one-cell letters, a width of 10 and the caret at 25, it stops at
    // 16: nine letters, then the caret in the last cell.
    while (first > 0 &&
           TextWidth(std::u32string_view(text).substr(static_cast<std::size_t>(first - 1),
                                                      static_cast<std::size_t>(caret - first + 1))) < width) {
        --first;
    }
    const std::u32string_view visible = std::u32string_view(text).substr(static_cast<std::size_t>(first));
    // Must come before the selection is marked, because Put replaces the style of a cell while
    // AddStyle adds to it.
    C().Put(cells.col, row, FitToWidth(visible, width, kEditFill), style | kUnderline);
    if (!focused) return;
    // Ordered here, so that a backward selection is marked like a forward one. With both ends
    // equal the range is empty and nothing is marked.
    const int selStart = std::clamp(charIndex(std::min(control.selStart, control.selEnd)), 0, length);
    const int selEnd = std::clamp(charIndex(std::max(control.selStart, control.selEnd)), 0, length);
    int col = cells.col;
    int i = first;
    for (const Grapheme& grapheme : GraphemesOf(visible)) {
        if (col >= cells.col + width) break;
        // A cluster is marked as a whole, judged by its first character; `i` counts characters
        // while `col` counts cells.
        if (i >= selStart && i < selEnd) {
            for (int k = 0; k < grapheme.width && col + k < cells.col + width; ++k)
                C().AddStyle(col + k, row, kReverse);
        }
        col += grapheme.width;
        i += static_cast<int>(grapheme.text.size());
    }
    // Measured from the first character in view, so it is a column inside the box.
    const int caretCol = TextWidth(std::u32string_view(text).substr(static_cast<std::size_t>(first),
                                                                    static_cast<std::size_t>(caret - first)));
    m_frame.caret = POINT{cells.col + std::min(caretCol, width - 1), row};
}

void Painter::MenuBar(const MenuBarView& bar) {
    // The rows that lie wholly in the menu bar, under the dialog.
    const int firstRow = CellOfPixel({0, Geometry().menuBar.top + kCellHeight - 1}).y;
    const int rows = kScreenRows + 1 - firstRow;
    C().Fill(1, firstRow, kScreenCols, rows, U' ', kReverse);
    Claim({1, firstRow, kScreenCols, rows}, -1);
    for (const ToolbarButtonView& button : bar.buttons) {
        // An id of 0 marks an entry that is not a button to press, so it gets neither label nor
        // claim.
        if (button.id == 0) continue;
        // Labelled with the key of its place, as the keys find it.
        const int index = IndexOf(TargetKind::ToolbarButton, nullptr, button.id);
        if (index < 0) continue;
        CellRect cells = CellsOwned(button.rect);
        // The button keeps its own columns but takes the full height of the bar, so a tap anywhere
        // in that strip reaches it.
        cells.row = firstRow;
        cells.rows = rows;
        std::u32string label = U"F";
        for (char c : std::to_string(m_frame.targets[static_cast<std::size_t>(index)].place))
            label += static_cast<char32_t>(c);
        // On the row under the button's middle, but never above the first row of the bar.
        const int row = std::max(firstRow, CellOfPixel({0, (button.rect.top + button.rect.bottom) / 2}).y);
        C().Put(cells.col + std::max(0, (cells.cols - TextWidth(label)) / 2), row, label, kReverse | kBold,
                cells.cols);
        Claim(cells, index);
    }
}

void Painter::InputPanel(const RECT& panel) {
    const CellRect cells = CellsTouched(panel);
    if (cells.Empty()) return;
    C().Fill(cells.col, cells.row, cells.cols, cells.rows, U' ', kPlain);
    // The gaps between keys take no taps and hide whatever lies under the panel; the keys then
    // claim their own cells.
    Claim(cells, -1);
    C().Put(cells.col, cells.row, FitToWidth(U"-- input panel ", cells.cols, U'-'), kDim);
    for (const PanelKey& key : InputPanelKeys(panel)) {
        const CellRect keyCells = CellsOwned(key.rect);
        const std::u32string label = Utf16ToUtf32(key.label);
        const int width = std::min(keyCells.cols, TextWidth(label));
        C().Fill(keyCells.col, keyCells.row, keyCells.cols, keyCells.rows, U' ', kReverse);
        // With an even number of rows the label goes on the upper of the two middle ones: 2 rows
        // give offset 0, 3 give 1.
        C().Put(keyCells.col + (keyCells.cols - width) / 2, keyCells.row + (keyCells.rows - 1) / 2, label,
                kReverse, width);
        // Found by what the key types, not by its label.
        Claim(keyCells, IndexOf(TargetKind::PanelKey, nullptr, 0, key.types));
    }
}

}  // namespace

Canvas::Canvas(int cols, int rows)
    : m_cols(cols), m_rows(rows), m_cells(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows)) {}

// Cells are stored row by row. Neither this nor CellAt checks its arguments, so the caller must
// keep them inside the canvas.
const Cell& Canvas::At(int col, int row) const {
    return m_cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols) +
                   static_cast<std::size_t>(col)];
}

Cell& Canvas::CellAt(int col, int row) {
    return m_cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols) +
                   static_cast<std::size_t>(col)];
}

// The cells after the first of a wide cluster have empty glyphs, so the cluster appears once and
// the string may have fewer characters than the row has columns.
std::u32string Canvas::RowText(int row) const {
    std::u32string text;
    for (int c = 0; c < m_cols; ++c) text += At(c, row).glyph;
    return text;
}

// Put calls this before it overwrites a cell, so that no half of a wide cluster is left behind.
// The old width is measured again from the glyph, so the cluster rules must be the same as when it
// was written.
void Canvas::Split(int col, int row) {
    // The cluster that covers the cell becomes blanks, from its first cell.
    int head = col;
    while (head > 0 && CellAt(head, row).SecondHalf()) --head;
    Cell& first = CellAt(head, row);
    const int width = first.SecondHalf() ? 1 : std::max(1, GraphemeWidth(first.glyph));
    for (int k = 0; k < width && head + k < m_cols; ++k) CellAt(head + k, row).glyph = U" ";
    // Blanked in any case, should the measured width not reach this far.
    CellAt(col, row).glyph = U" ";
}

// Returns the columns the text moved on, those left of the canvas included. A negative `limit`
// means up to the right edge. With a limit of 5, two letters and two wide characters give 4: the
// second wide one would end at 6 and is left out whole.
int Canvas::Put(int col, int row, std::u32string_view text, std::uint8_t style, int limit) {
    if (row < 0 || row >= m_rows) return 0;
    const int end = limit < 0 ? m_cols : std::min(m_cols, col + std::max(limit, 0));
    int c = col;
    int last = -1;  // the cell of the last cluster written, for the marks after it
    for (Grapheme& grapheme : GraphemesOf(text)) {
        std::u32string& cluster = grapheme.text;
        int width = grapheme.width;
        // Control characters would move the terminal's own cursor, so each is shown as a blank of
        // one cell.
        if (cluster[0] < U' ' || cluster[0] == 0x7F) {
            cluster = U" ";
            width = 1;
        } else if (cluster.size() > kMostInCluster) {
            // A cluster piled high with marks shows its first character.
            cluster.resize(1);
            width = GraphemeWidth(cluster);
        }
        if (width == 0) {
            // Marks with nothing before them in the text join the cell before.
            if (last >= 0 && CellAt(last, row).glyph.size() + cluster.size() <= kMostInCluster)
                CellAt(last, row).glyph += cluster;
            continue;
        }
        if (c + width > end) break;
        // Left of the canvas a cluster is counted but not drawn, so the rest of the text keeps its
        // place. The check against `end` above covers the right edge.
        if (c >= 0) {
            for (int k = 0; k < width; ++k) Split(c + k, row);
            Cell& cell = CellAt(c, row);
            cell.glyph = std::move(cluster);
            cell.style = style;
            for (int k = 1; k < width; ++k) {
                // The empty glyph is how Split and RowText know that the cell belongs to the
                // cluster before it.
                CellAt(c + k, row).glyph.clear();
                CellAt(c + k, row).style = style;
            }
            last = c;
        }
        c += width;
    }
    return std::max(0, c - col);
}

// Expects a `ch` one cell wide. With a negative `cols` the string is empty, so Put writes nothing
// although a negative limit lifts its bound.
void Canvas::Fill(int col, int row, int cols, int rows, char32_t ch, std::uint8_t style) {
    for (int r = row; r < row + rows; ++r)
        Put(col, r, std::u32string(static_cast<std::size_t>(std::max(cols, 0)), ch), style, cols);
}

void Canvas::Box(int col, int row, int cols, int rows, std::uint8_t style) {
    // The corners need two columns and two rows; anything smaller is not drawn, and `cols - 2`
    // below would go negative.
    if (cols < 2 || rows < 2) return;
    const int right = col + cols - 1;
    const int bottom = row + rows - 1;
    Put(col, row, U"+" + std::u32string(static_cast<std::size_t>(cols - 2), U'-') + U"+", style);
    Put(col, bottom, U"+" + std::u32string(static_cast<std::size_t>(cols - 2), U'-') + U"+", style);
    for (int r = row + 1; r < bottom; ++r) {
        Put(col, r, U"|", style);
        Put(right, r, U"|", style);
    }
}

// Adds style bits and leaves the glyph and the bits already set; cells outside the canvas are
// ignored.
void Canvas::AddStyle(int col, int row, std::uint8_t style) {
    if (col < 0 || col >= m_cols || row < 0 || row >= m_rows) return;
    CellAt(col, row).style |= style;
}

// Empty for a place outside the frame as well as for a cell without an owner. The check against
// the size of `targets` guards the callers, which index with the result.
std::optional<std::size_t> Frame::TargetIndexAt(int col, int row) const {
    if (col < 0 || col >= kFrameCols || row < 0 || row >= kFrameRows) return std::nullopt;
    const int index = owner[static_cast<std::size_t>(row * kFrameCols + col)];
    if (index < 0 || static_cast<std::size_t>(index) >= targets.size()) return std::nullopt;
    return static_cast<std::size_t>(index);
}

// The pointer leads into `targets`, so it holds only while the frame lives and that list is not
// changed.
const TapTarget* Frame::TargetAt(int col, int row) const {
    const std::optional<std::size_t> index = TargetIndexAt(col, row);
    return index ? &targets[*index] : nullptr;
}

// Marks the cells that show the target, so parts covered by something that claimed them later stay
// unmarked. Bits are only added: marking a second index leaves the first mark in place.
void Frame::MarkCursor(std::size_t index) {
    for (int row = 0; row < kFrameRows; ++row) {
        for (int col = 0; col < kFrameCols; ++col) {
            if (owner[static_cast<std::size_t>(row * kFrameCols + col)] == static_cast<int>(index))
                canvas.AddStyle(col, row, kCursor);
        }
    }
}

// The added 1 makes room for the frame's border, so pixel 0 falls in column and row 1.
POINT CellOfPixel(POINT pixel) {
    return {pixel.x / kCellWidth + 1, pixel.y / kCellHeight + 1};
}

// Gives the middle of the cell, so that CellOfPixel leads back to the same cell: with cells 8
// wide, column 3 gives pixel 20, and 20 / 8 + 1 is 3 again.
POINT PixelOfCell(POINT cell) {
    return {(cell.x - 1) * kCellWidth + kCellWidth / 2, (cell.y - 1) * kCellHeight + kCellHeight / 2};
}

Frame RenderScreen(const ScreenView& view) {
    Frame frame;
    Painter(frame).Paint(view);
    return frame;
}

// Cuts at a whole cluster and pads with `fill`, which has to be one cell wide for the sum to come
// out. At width 5, two wide characters take 4 cells, a third does not fit, and one fill follows; a
// width of 0 or less gives an empty string.
std::u32string FitToWidth(std::u32string_view text, int width, char32_t fill) {
    std::u32string out;
    int used = 0;
    for (const Grapheme& grapheme : GraphemesOf(text)) {
        // Control characters count as the one blank cell that Put draws for them.
        const int w = grapheme.text[0] < U' ' ? 1 : grapheme.width;
        if (used + w > width) break;
        out += grapheme.text;
        used += w;
    }
    out.append(static_cast<std::size_t>(std::max(0, width - used)), fill);
    return out;
}

// Splits at line breaks and, with `wrap`, also at blanks. A positive width always gives at least
// one line, and text that ends in a break gives an empty last one; a width of 0 or less gives
// none, so callers that use front() must rule that out.
std::vector<std::u32string> LayOut(std::u32string_view text, int width, bool wrap) {
    std::vector<std::u32string> lines;
    if (width <= 0) return lines;
    // How many characters of `line` fit `width` cells, whole clusters.
    auto fitting = [width](std::u32string_view line) {
        int used = 0;
        std::size_t n = 0;
        for (const Grapheme& grapheme : GraphemesOf(line)) {
            if (used + grapheme.width > width) break;
            used += grapheme.width;
            n += grapheme.text.size();
        }
        return n;
    };
    std::u32string_view rest = text;
    for (;;) {
        const std::size_t end = rest.find_first_of(U"\r\n");
        std::u32string_view line = rest.substr(0, end);
        while (wrap && fitting(line) < line.size()) {
            const std::size_t fit = fitting(line);
            // Looks one character past what fits, so that a blank right after a full line counts
            // as the break: at width 5, "hello world" gives "hello" and "world", not a cut inside
            // the second word.
            std::size_t cut = line.substr(0, fit + 1).rfind(U' ');
            // Without a usable blank the word itself is cut. At least one character is taken even
            // when a wide one exceeds the width, else the loop would never end.
            if (cut == std::u32string_view::npos || cut == 0) cut = std::max<std::size_t>(fit, 1);
            lines.emplace_back(line.substr(0, cut));
            // The blanks at the break belong to neither line.
            line.remove_prefix(std::min(cut, line.size()));
            while (!line.empty() && line.front() == U' ') line.remove_prefix(1);
        }
        // The whole remainder when wrapping; otherwise the part that fits, and the rest up to the
        // line break is dropped.
        lines.emplace_back(line.substr(0, fitting(line)));
        if (end == std::u32string_view::npos) break;
        // "\r\n" is one break.
        const std::size_t skip = rest.substr(end, 2) == U"\r\n" ? 2 : 1;
        rest.remove_prefix(end + skip);
    }
    return lines;
}

}  // namespace vnr::screen::tty
