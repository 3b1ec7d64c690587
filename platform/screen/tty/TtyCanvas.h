// The terminal screen's picture of the handheld: the 240 x 320 screen laid
// onto character cells, one cell for the font's 6 x 13 pixel base unit (so a
// control's text fits its rectangle as the template meant), inside a frame.
//
//   Canvas        cells of text with a style each
//   Frame         a rendered screen: its canvas, what a tap on each cell
//                 does, where the caret is, the toolbar's commands by key
//   RenderScreen  draws a ScreenView; no terminal needed
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/ScreenModel.h"

namespace vnr::screen::tty {

constexpr int kCellWidth = 6;
constexpr int kCellHeight = 13;
constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;
constexpr int kScreenCols = kScreenWidth / kCellWidth;                        // 40
constexpr int kScreenRows = (kScreenHeight + kCellHeight - 1) / kCellHeight;  // 25
// The frame around the screen takes one cell on each side.
constexpr int kFrameCols = kScreenCols + 2;
constexpr int kFrameRows = kScreenRows + 2;
constexpr int kNavBarHeight = 26;

enum CellStyle : std::uint8_t {
    kPlain = 0,
    kReverse = 1,
    kUnderline = 2,
    kDim = 4,
    kBold = 8,
};

struct Cell {
    char32_t ch = U' ';
    std::uint8_t style = kPlain;
};

class Canvas {
public:
    Canvas(int cols, int rows);

    int Cols() const { return m_cols; }
    int Rows() const { return m_rows; }
    const Cell& At(int col, int row) const;
    // One row as text, trailing spaces kept.
    std::u32string RowText(int row) const;

    // Writes text from (col, row), cut at `limit` columns (and at the edge).
    void Put(int col, int row, std::u32string_view text, std::uint8_t style, int limit = -1);
    void Fill(int col, int row, int cols, int rows, char32_t ch, std::uint8_t style);
    void Box(int col, int row, int cols, int rows, std::uint8_t style);

private:
    int m_cols;
    int m_rows;
    std::vector<Cell> m_cells;
};

enum class TapKind { None, Point, Done, Close };

struct Tap {
    TapKind kind = TapKind::None;
    POINT point{};  // screen pixels, for TapKind::Point
};

struct Frame {
    Canvas canvas{kFrameCols, kFrameRows};
    std::vector<Tap> taps = std::vector<Tap>(kFrameCols * kFrameRows);
    // Where the caret of the focused edit box is, in canvas cells.
    std::optional<POINT> caret;
    // The toolbar's buttons in order, separators left out: F1 is the first.
    std::vector<int> toolbarIds;

    const Tap& TapAt(int col, int row) const;
};

// Screen pixels to the canvas cell that shows them, and a cell back to the
// pixel at its middle.
POINT CellOfPixel(POINT pixel);
POINT PixelOfCell(POINT cell);

// Draws the screen: the navigation bar with the title and Done, the windows
// from the back, each control as text, the menu bar's buttons as F-key
// labels, and the input panel as a line.
Frame RenderScreen(const ScreenView& view);

// A static's text as shown: "&&" is "&", a lone "&" marks the next
// character and is not shown (unless the style says SS_NOPREFIX).
std::u16string WithoutPrefixes(std::u16string_view text, DWORD style);

// Text laid into `width` columns: line breaks kept, long lines broken at
// spaces when `wrap`, else cut.
std::vector<std::u32string> LayOut(std::u32string_view text, int width, bool wrap);

}  // namespace vnr::screen::tty
