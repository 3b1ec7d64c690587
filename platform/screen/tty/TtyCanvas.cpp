#include "platform/screen/tty/TtyCanvas.h"

#include <algorithm>

#include "platform/base/Utf.h"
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

CellRect CellsOf(const RECT& r) {
    if (r.right <= r.left || r.bottom <= r.top) return {};
    const POINT topLeft = CellOfPixel({r.left, r.top});
    const POINT bottomRight = CellOfPixel({r.right - 1, r.bottom - 1});
    return {topLeft.x, topLeft.y, bottomRight.x - topLeft.x + 1, bottomRight.y - topLeft.y + 1};
}

POINT Middle(const RECT& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The row of a rectangle that holds its vertical middle.
int MiddleRow(const RECT& r) {
    return CellOfPixel(Middle(r)).y;
}

std::u32string ToUtf32(std::u16string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        out += c;
    }
    return out;
}

std::u32string Padded(std::u32string text, int width, char32_t fill = U' ') {
    if (static_cast<int>(text.size()) > width) text.resize(static_cast<std::size_t>(std::max(width, 0)));
    text.append(static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size()))), fill);
    return text;
}

// An edit box's free room is drawn as a line, so that an empty box shows.
constexpr char32_t kEditFill = U'_';

class Painter {
public:
    explicit Painter(Frame& frame) : m_frame(frame) {}

    void Paint(const ScreenView& view);

private:
    void SetTaps(const CellRect& cells, Tap tap) {
        for (int r = cells.row; r < cells.row + cells.rows; ++r) {
            for (int c = cells.col; c < cells.col + cells.cols; ++c) {
                if (c >= 1 && c <= kScreenCols && r >= 1 && r <= kScreenRows) {
                    m_frame.taps[static_cast<std::size_t>(r * kFrameCols + c)] = tap;
                }
            }
        }
    }

    void NavigationBar(const ScreenView& view);
    void Window(const WindowView& window, bool top);
    void Control(const WindowView& window, const ControlView& control, bool top);
    void StaticControl(const ControlView& control, std::uint8_t style);
    void EditControl(const ControlView& control, std::uint8_t style, bool focused);
    void MenuBar(const MenuBarView& bar);
    void InputPanel(const RECT& panel);

    Canvas& C() { return m_frame.canvas; }

    Frame& m_frame;
};

void Painter::Paint(const ScreenView& view) {
    C().Box(0, 0, kFrameCols, kFrameRows, kDim);
    for (int r = 1; r <= kScreenRows; ++r) {
        for (int c = 1; c <= kScreenCols; ++c) {
            m_frame.taps[static_cast<std::size_t>(r * kFrameCols + c)] = {TapKind::Point,
                                                                          PixelOfCell({c, r})};
        }
    }
    for (auto it = view.windows.rbegin(); it != view.windows.rend(); ++it) {
        Window(*it, &*it == &view.windows.front());
    }
    for (const WindowView& window : view.windows) {
        if (window.menuBar) {
            MenuBar(*window.menuBar);
            break;
        }
    }
    if (view.sipUp) InputPanel(view.sipRect);
    NavigationBar(view);
}

void Painter::NavigationBar(const ScreenView& view) {
    const CellRect bar = CellsOf({0, 0, kScreenWidth, kNavBarHeight});
    C().Fill(bar.col, bar.row, bar.cols, bar.rows, U' ', kReverse);
    SetTaps(bar, {});
    if (view.windows.empty()) return;
    const WindowView& top = view.windows.front();
    constexpr std::u32string_view kDone = U"[Done]";
    const int doneCols = top.doneButton ? static_cast<int>(kDone.size()) + 1 : 0;
    C().Put(bar.col + 1, bar.row, ToUtf32(top.caption), kReverse | kBold, bar.cols - 2 - doneCols);
    if (top.doneButton) {
        const int col = bar.col + bar.cols - static_cast<int>(kDone.size()) - 1;
        C().Put(col, bar.row, kDone, kReverse | kBold);
        SetTaps({col, bar.row, static_cast<int>(kDone.size()), bar.rows}, {TapKind::Done, {}});
    }
}

void Painter::Window(const WindowView& window, bool top) {
    const CellRect cells = CellsOf(window.rect);
    if (cells.Empty()) return;
    C().Fill(cells.col, cells.row, cells.cols, cells.rows, U' ', kPlain);
    if (!window.fullScreen) {
        C().Box(cells.col, cells.row, cells.cols, cells.rows, kPlain);
        const int closeCols = window.closeBox ? 3 : 0;
        if (!window.caption.empty()) {
            C().Put(cells.col + 2, cells.row, U" " + ToUtf32(window.caption) + U" ", kBold,
                    cells.cols - 4 - closeCols);
        }
        if (window.closeBox) {
            const int col = cells.col + cells.cols - 1 - closeCols;
            C().Put(col, cells.row, U"[x]", kBold);
            if (top) SetTaps({col, cells.row, closeCols, 1}, {TapKind::Close, {}});
        }
    }
    for (const ControlView& control : window.controls) Control(window, control, top);
}

void Painter::Control(const WindowView& window, const ControlView& control, bool top) {
    if (!control.visible) return;
    const CellRect cells = CellsOf(control.rect);
    if (cells.Empty()) return;
    const bool focused = top && control.hwnd != nullptr && control.hwnd == window.focus;
    std::uint8_t style = control.enabled && window.enabled ? kPlain : kDim;
    if (top) SetTaps(cells, {TapKind::Point, Middle(control.rect)});

    if (control.className == "Static") {
        StaticControl(control, style);
    } else if (control.className == "Edit") {
        EditControl(control, style, focused);
    } else if (control.className == "Button") {
        const std::u32string label = U"[" + ToUtf32(WithoutPrefixes(control.text, 0)) + U"]";
        if ((control.style & BS_DEFPUSHBUTTON) != 0) style |= kBold;
        if (focused) style |= kReverse;
        const int width = std::min(cells.cols, static_cast<int>(label.size()));
        C().Put(cells.col + (cells.cols - width) / 2, MiddleRow(control.rect), label, style, width);
    } else if (control.className == "ComboBox") {
        if (focused) style |= kReverse;
        const int row = CellOfPixel({control.rect.left, control.rect.top + 11}).y;
        C().Put(cells.col, row, U"[" + Padded(ToUtf32(control.text), cells.cols - 3) + U"v]", style,
                cells.cols);
    } else {
        C().Put(cells.col, cells.row, ToUtf32(control.text), style, cells.cols);
    }
}

void Painter::StaticControl(const ControlView& control, std::uint8_t style) {
    const CellRect cells = CellsOf(control.rect);
    const DWORD type = control.style & SS_TYPEMASK;
    if (type == SS_ICON || type == SS_BITMAP) {
        C().Put(cells.col, MiddleRow(control.rect), type == SS_ICON ? U"[icon]" : U"[picture]", style,
                cells.cols);
        return;
    }
    const std::u32string text = ToUtf32(WithoutPrefixes(control.text, control.style));
    const auto lines = LayOut(text, cells.cols, type != SS_LEFTNOWORDWRAP);
    for (int i = 0; i < cells.rows && i < static_cast<int>(lines.size()); ++i) {
        const int width = static_cast<int>(lines[static_cast<std::size_t>(i)].size());
        int col = cells.col;
        if (type == SS_CENTER) col += (cells.cols - width) / 2;
        if (type == SS_RIGHT) col += cells.cols - width;
        C().Put(col, cells.row + i, lines[static_cast<std::size_t>(i)], style, cells.cols);
    }
}

void Painter::EditControl(const ControlView& control, std::uint8_t style, bool focused) {
    const CellRect cells = CellsOf(control.rect);
    std::u32string text = ToUtf32(control.text);
    if ((control.style & ES_PASSWORD) != 0) text.assign(text.size(), U'*');
    if ((control.style & ES_MULTILINE) != 0) {
        std::u32string flat;
        for (char32_t c : text) {
            if (c != U'\r') flat += c;
        }
        const auto lines = LayOut(flat, cells.cols, true);
        for (int i = 0; i < cells.rows; ++i) {
            const std::u32string line =
                i < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(i)] : U"";
            C().Put(cells.col, cells.row + i, Padded(line, cells.cols, kEditFill), style | kUnderline);
        }
        if (focused) {
            const int last =
                std::min(cells.rows, static_cast<int>(std::max<std::size_t>(lines.size(), 1))) - 1;
            const int used = last < static_cast<int>(lines.size())
                                 ? static_cast<int>(lines[static_cast<std::size_t>(last)].size())
                                 : 0;
            m_frame.caret = POINT{cells.col + std::min(used, cells.cols - 1), cells.row + last};
        }
        return;
    }
    const int row = MiddleRow(control.rect);
    const int width = cells.cols;
    const int caret = std::clamp(control.selEnd, 0, static_cast<int>(text.size()));
    // Scrolled so that the caret stays in view, as the box itself scrolls.
    const int first = std::max(0, caret - (width - 1));
    const std::u32string shown = Padded(text.substr(static_cast<std::size_t>(first)), width, kEditFill);
    C().Put(cells.col, row, shown, style | kUnderline);
    if (!focused) return;
    const int selStart =
        std::clamp(std::min(control.selStart, control.selEnd), 0, static_cast<int>(text.size()));
    const int selEnd =
        std::clamp(std::max(control.selStart, control.selEnd), 0, static_cast<int>(text.size()));
    for (int i = selStart; i < selEnd; ++i) {
        const int col = i - first;
        if (col >= 0 && col < width) {
            C().Put(cells.col + col, row, std::u32string(1, shown[static_cast<std::size_t>(col)]),
                    style | kReverse);
        }
    }
    m_frame.caret = POINT{cells.col + std::min(caret - first, width - 1), row};
}

void Painter::MenuBar(const MenuBarView& bar) {
    // The rows that lie wholly in the menu bar, under the dialog.
    const int firstRow = CellOfPixel({0, kScreenHeight - kNavBarHeight + kCellHeight - 1}).y;
    C().Fill(1, firstRow, kScreenCols, kScreenRows + 1 - firstRow, U' ', kReverse);
    SetTaps({1, firstRow, kScreenCols, kScreenRows + 1 - firstRow}, {});
    for (const ToolbarButtonView& button : bar.buttons) {
        if (button.id == 0) continue;
        m_frame.toolbarIds.push_back(button.id);
        const CellRect cells = CellsOf(button.rect);
        const std::u32string label = U"F" + ToUtf32(Utf8ToUtf16(std::to_string(m_frame.toolbarIds.size())));
        const int row = std::max(firstRow, MiddleRow(button.rect));
        C().Put(cells.col + std::max(0, (cells.cols - static_cast<int>(label.size())) / 2), row, label,
                kReverse | kBold, cells.cols);
        SetTaps({cells.col, firstRow, cells.cols, kScreenRows + 1 - firstRow},
                {TapKind::Point, Middle(button.rect)});
    }
}

void Painter::InputPanel(const RECT& panel) {
    const CellRect cells = CellsOf(panel);
    if (cells.Empty()) return;
    C().Fill(cells.col, cells.row, cells.cols, cells.rows, U' ', kPlain);
    const std::u32string line = Padded(U"-- input panel: type on the keyboard ", cells.cols);
    C().Put(cells.col, cells.row, std::u32string(line.size(), U'-'), kDim);
    C().Put(cells.col, cells.row + cells.rows / 2, line, kDim, cells.cols);
    SetTaps(cells, {});
}

}  // namespace

Canvas::Canvas(int cols, int rows)
    : m_cols(cols), m_rows(rows), m_cells(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows)) {}

const Cell& Canvas::At(int col, int row) const {
    return m_cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols) +
                   static_cast<std::size_t>(col)];
}

std::u32string Canvas::RowText(int row) const {
    std::u32string text;
    for (int c = 0; c < m_cols; ++c) text += At(c, row).ch;
    return text;
}

void Canvas::Put(int col, int row, std::u32string_view text, std::uint8_t style, int limit) {
    if (row < 0 || row >= m_rows) return;
    const int count =
        limit < 0 ? static_cast<int>(text.size()) : std::min(limit, static_cast<int>(text.size()));
    for (int i = 0; i < count; ++i) {
        const int c = col + i;
        if (c < 0 || c >= m_cols) continue;
        Cell& cell = m_cells[static_cast<std::size_t>(row * m_cols + c)];
        cell.ch = text[static_cast<std::size_t>(i)] < U' ' ? U' ' : text[static_cast<std::size_t>(i)];
        cell.style = style;
    }
}

void Canvas::Fill(int col, int row, int cols, int rows, char32_t ch, std::uint8_t style) {
    for (int r = row; r < row + rows; ++r)
        Put(col, r, std::u32string(static_cast<std::size_t>(std::max(cols, 0)), ch), style);
}

void Canvas::Box(int col, int row, int cols, int rows, std::uint8_t style) {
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

const Tap& Frame::TapAt(int col, int row) const {
    static const Tap kNone{};
    if (col < 0 || col >= kFrameCols || row < 0 || row >= kFrameRows) return kNone;
    return taps[static_cast<std::size_t>(row * kFrameCols + col)];
}

POINT CellOfPixel(POINT pixel) {
    return {pixel.x / kCellWidth + 1, pixel.y / kCellHeight + 1};
}

POINT PixelOfCell(POINT cell) {
    return {(cell.x - 1) * kCellWidth + kCellWidth / 2, (cell.y - 1) * kCellHeight + kCellHeight / 2};
}

Frame RenderScreen(const ScreenView& view) {
    Frame frame;
    Painter(frame).Paint(view);
    return frame;
}

std::u16string WithoutPrefixes(std::u16string_view text, DWORD style) {
    if ((style & SS_NOPREFIX) != 0) return std::u16string(text);
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

std::vector<std::u32string> LayOut(std::u32string_view text, int width, bool wrap) {
    std::vector<std::u32string> lines;
    if (width <= 0) return lines;
    std::u32string_view rest = text;
    for (;;) {
        const std::size_t end = rest.find_first_of(U"\r\n");
        std::u32string_view line = rest.substr(0, end);
        while (wrap && static_cast<int>(line.size()) > width) {
            std::size_t cut = line.substr(0, static_cast<std::size_t>(width) + 1).rfind(U' ');
            if (cut == std::u32string_view::npos || cut == 0) cut = static_cast<std::size_t>(width);
            lines.emplace_back(line.substr(0, cut));
            line.remove_prefix(cut);
            while (!line.empty() && line.front() == U' ') line.remove_prefix(1);
        }
        lines.emplace_back(line.substr(0, std::min(line.size(), static_cast<std::size_t>(width))));
        if (end == std::u32string_view::npos) break;
        // "\r\n" is one break.
        const std::size_t skip = rest.substr(end, 2) == U"\r\n" ? 2 : 1;
        rest.remove_prefix(end + skip);
    }
    return lines;
}

}  // namespace vnr::screen::tty
