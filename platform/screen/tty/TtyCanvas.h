// The terminal screen's picture of the handheld: the 240 x 320 screen laid
// onto character cells, one cell for the font's 6 x 13 pixel base unit (so a
// control's text fits its rectangle as the template meant), inside a frame.
//
//   Canvas        cells of text with a style each; text is laid out by
//                 grapheme cluster, each taking the cells the terminal
//                 gives it (GraphemeWidth.h)
//   Frame         a rendered screen: its canvas, which tap target each cell
//                 shows, where the caret is
//   RenderScreen  draws a ScreenView; no terminal needed
//
// A control owns the cells whose middle lies in its rectangle (at least the
// cell under the rectangle's middle); it draws only there, and a tap on one
// of those cells taps it. So a click taps what is drawn under it, and a label
// never runs into the box beside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/ScreenModel.h"
#include "platform/screen/TapTargets.h"
#include "platform/window/WindowSystem.h"

namespace vnr::screen::tty {

// A cell is the font's base unit; the screen is the window system's.
constexpr int kCellWidth = win::kBaseUnitX;
constexpr int kCellHeight = win::kBaseUnitY;
constexpr int kScreenWidth = win::kScreenWidth;
constexpr int kScreenHeight = win::kScreenHeight;
constexpr int kScreenCols = kScreenWidth / kCellWidth;                        // 40
constexpr int kScreenRows = (kScreenHeight + kCellHeight - 1) / kCellHeight;  // 25
// The frame around the screen takes one cell on each side.
constexpr int kFrameCols = kScreenCols + 2;
constexpr int kFrameRows = kScreenRows + 2;

enum CellStyle : std::uint8_t {
    kPlain = 0,
    kReverse = 1,
    kUnderline = 2,
    kDim = 4,
    kBold = 8,
    kCursor = 16,  // under the stylus cursor
};

// The most characters a cell keeps in its cluster.
constexpr std::size_t kMostInCluster = 16;

struct Cell {
    // A grapheme cluster (a character with the marks that combine with it, a
    // flag, joined emoji); empty in the cells after the first of a wide one.
    std::u32string glyph = U" ";
    std::uint8_t style = kPlain;

    bool SecondHalf() const { return glyph.empty(); }
};

class Canvas {
public:
    Canvas(int cols, int rows);

    int Cols() const { return m_cols; }
    int Rows() const { return m_rows; }
    const Cell& At(int col, int row) const;
    // One row as text, trailing spaces kept.
    std::u32string RowText(int row) const;

    // Writes text from (col, row), cut at `limit` cells (and at the edge);
    // a wide character that does not fit whole is left out. Returns the
    // cells written.
    int Put(int col, int row, std::u32string_view text, std::uint8_t style, int limit = -1);
    void Fill(int col, int row, int cols, int rows, char32_t ch, std::uint8_t style);
    void Box(int col, int row, int cols, int rows, std::uint8_t style);
    void AddStyle(int col, int row, std::uint8_t style);

private:
    Cell& CellAt(int col, int row);
    // Makes room at a cell: a wide character that it cuts becomes a blank.
    void Split(int col, int row);

    int m_cols;
    int m_rows;
    std::vector<Cell> m_cells;
};

struct Frame {
    Canvas canvas{kFrameCols, kFrameRows};
    // The places of the top window (TapTargetsOf), and for each cell the
    // index of the one it shows, or -1.
    std::vector<TapTarget> targets;
    std::vector<int> owner = std::vector<int>(kFrameCols * kFrameRows, -1);
    // Where the caret of the focused edit box is, in canvas cells.
    std::optional<POINT> caret;

    // The place a tap on that cell taps, or null.
    const TapTarget* TargetAt(int col, int row) const;
    std::optional<std::size_t> TargetIndexAt(int col, int row) const;
    // Marks the cells of the place at `index` as under the stylus cursor.
    void MarkCursor(std::size_t index);
};

// Screen pixels to the canvas cell that shows them, and a cell back to the
// pixel at its middle.
POINT CellOfPixel(POINT pixel);
POINT PixelOfCell(POINT cell);

// Draws the screen: the navigation bar with the title and Done, the windows
// from the back, each control as text, the menu bar's buttons as F-key
// labels, and the input panel with its keys.
Frame RenderScreen(const ScreenView& view);

// Text laid into `width` cells: line breaks kept, long lines broken at
// spaces when `wrap`, else cut.
std::vector<std::u32string> LayOut(std::u32string_view text, int width, bool wrap);

// The longest start of `text` that fits `width` cells, then `fill` up to
// exactly `width` cells.
std::u32string FitToWidth(std::u32string_view text, int width, char32_t fill = U' ');

}  // namespace vnr::screen::tty
