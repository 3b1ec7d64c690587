#include "platform/screen/tty/CursesCells.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/base/Utf.h"
#include "platform/screen/tty/DisplayWidth.h"
#include "platform/screen/tty/GraphemeWidth.h"

// Last: it defines TRUE, FALSE, OK and ERR as macros.
#include <curses.h>
#include <term.h>

namespace vnr::screen::tty {
namespace {

attr_t AttributesOf(std::uint8_t style, bool colours, short cursorPair) {
    attr_t attributes = A_NORMAL;
    if ((style & kReverse) != 0) attributes |= A_REVERSE;
    if ((style & kUnderline) != 0) attributes |= A_UNDERLINE;
    if ((style & kDim) != 0) attributes |= A_DIM;
    if ((style & kBold) != 0) attributes |= A_BOLD;
    if ((style & kCursor) != 0) {
        // Without colours the cursor stands out by swapping the cell's
        // colours and underlining it.
        if (colours) {
            attributes = (attributes & ~(A_REVERSE | A_DIM)) | A_BOLD | COLOR_PAIR(cursorPair);
        } else {
            attributes ^= A_REVERSE;
            attributes |= A_UNDERLINE | A_BOLD;
        }
    }
    return attributes;
}

// A character the terminal shows in as many cells as we count, else "?".
wchar_t Showable(char32_t c, int width, bool unicode) {
    if (c < 0x80) return static_cast<wchar_t>(c);
    if (!unicode) return L'?';
    const int shown = ::wcwidth(static_cast<wchar_t>(c));
    return shown == width ? static_cast<wchar_t>(c) : L'?';
}

// What Refresh writes over curses' screen, gathered by the terminal calls.
thread_local std::string t_output;

int Collect(int byte) {
    t_output += static_cast<char>(byte);
    return byte;
}

// A spacing character with the zero-width ones after it, up to the next.
std::vector<std::u32string> SpacingPieces(const std::u32string& cluster) {
    std::vector<std::u32string> pieces;
    for (char32_t c : cluster) {
        if (pieces.empty() || CellWidth(c) > 0) {
            pieces.emplace_back(1, c);
        } else {
            pieces.back() += c;
        }
    }
    return pieces;
}

}  // namespace

CursesCells::CursesCells(bool unicode, bool colours, short cursorPair)
    : m_unicode(unicode), m_colours(colours), m_cursorPair(cursorPair) {}

void CursesCells::Put(const Canvas& canvas) {
    m_joined.clear();
    for (int row = 0; row < canvas.Rows(); ++row) {
        for (int col = 0; col < canvas.Cols(); ++col) {
            const Cell& cell = canvas.At(col, row);
            if (cell.SecondHalf()) continue;
            const attr_t attributes = AttributesOf(cell.style, m_colours, m_cursorPair);
            const short pair = static_cast<short>(PAIR_NUMBER(attributes));
            std::vector<std::u32string> pieces = SpacingPieces(cell.glyph);
            const int shown = GraphemeWidth(cell.glyph);
            const int first = CellWidth(cell.glyph[0]);
            if (m_unicode && CursesWidth(cell.glyph) != shown && first <= shown &&
                Showable(cell.glyph[0], first, true) != L'?') {
                m_joined.push_back(Joined{row, col, cell.glyph, cell.style});
                pieces = {std::u32string(1, cell.glyph[0])};
                pieces.resize(static_cast<std::size_t>(1 + shown - first), U" ");
            }
            int at = col;
            for (const std::u32string& piece : pieces) {
                const int width = std::max(1, CellWidth(piece[0]));
                std::array<wchar_t, CCHARW_MAX + 1> text{};
                text[0] = Showable(piece[0], width, m_unicode);
                std::size_t used = 1;
                for (std::size_t i = 1; i < piece.size() && used < CCHARW_MAX && text[0] != L'?'; ++i) {
                    if (m_unicode && ::wcwidth(static_cast<wchar_t>(piece[i])) == 0)
                        text[used++] = static_cast<wchar_t>(piece[i]);
                }
                cchar_t glyph;
                if (width == 2 && text[0] == L'?') {
                    // Both cells, so that nothing of an earlier screen shows.
                    setcchar(&glyph, L"?", attributes, pair, nullptr);
                    mvadd_wch(row, at, &glyph);
                    mvadd_wch(row, at + 1, &glyph);
                } else {
                    setcchar(&glyph, text.data(), attributes, pair, nullptr);
                    mvadd_wch(row, at, &glyph);
                }
                at += width;
            }
        }
    }
    // A line whose joined cluster is gone is drawn again whole: curses only
    // knows the first character that stood in for it.
    for (const Joined& shown : m_shown) {
        if (std::find(m_joined.begin(), m_joined.end(), shown) == m_joined.end())
            wredrawln(stdscr, shown.row, 1);
    }
}

void CursesCells::Refresh() {
    refresh();
    if (m_joined.empty()) {
        m_shown.clear();
        return;
    }
    // Written in one piece after curses' own output, which refresh has sent:
    // each cluster at its place in its cell's attributes, then the plain
    // attributes and the cursor where curses left them.
    int cursorRow = 0, cursorCol = 0;
    getyx(curscr, cursorRow, cursorCol);
    t_output.clear();
    for (const Joined& joined : m_joined) {
        tputs(tiparm(cursor_address, joined.row, joined.col), 1, Collect);
        const attr_t attributes = AttributesOf(joined.style, m_colours, m_cursorPair);
        vid_puts(attributes, static_cast<short>(PAIR_NUMBER(attributes)), nullptr, Collect);
        t_output += Utf16ToUtf8(Utf32ToUtf16(joined.text));
    }
    vid_puts(A_NORMAL, 0, nullptr, Collect);
    tputs(tiparm(cursor_address, cursorRow, cursorCol), 1, Collect);
    std::fflush(stdout);
    for (std::size_t done = 0; done < t_output.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, t_output.data() + done, t_output.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    m_shown = m_joined;
}

}  // namespace vnr::screen::tty
