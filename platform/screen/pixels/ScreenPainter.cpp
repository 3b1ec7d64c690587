/*
 * Paints a captured view of the screen into a new canvas, from back to front, so that what is
 * drawn later covers what is below. Painter::Paint takes the windows first, then the two bars, the
 * input panel and the notice. PaintWindow draws a window's frame and hands each visible control to
 * PaintControl, which chooses the drawing by class name. The free functions above the class lay
 * out lines of text and choose icon images. Positions come from the view and from the screen's
 * geometry functions, and nothing here changes the view.
 */
#include "platform/screen/pixels/ScreenPainter.h"

#include <algorithm>
#include <string>

#include "platform/screen/TapTargets.h"
#include "platform/screen/pixels/PixelFont.h"
#include "platform/screen/pixels/TextLayout.h"
#include "platform/shell/ShellNotice.h"
#include "platform/window/ComboListParts.h"
#include "platform/window/Controls.h"
#include "platform/window/Icons.h"
#include "platform/window/PrefixText.h"
#include "platform/window/Resources.h"
#include "platform/window/WinConst.h"
#include "platform/window/Window.h"

namespace vnr::pixels {
namespace {

using screen::ControlView;
using screen::MenuBarView;
using screen::ScreenView;
using screen::WindowView;

constexpr int kDropButtonWidth = 13;
constexpr Colour kDesktop = 0xFFFFFFFF;
constexpr Colour kDarkEdge = 0xFF808080;

int Width(const RECT& r) {
    return r.right - r.left;
}

int Height(const RECT& r) {
    return r.bottom - r.top;
}

// A rectangle too small for the margins comes out with its right below its left. Intersect turns
// that into an empty one, and the loops over it do not run.
RECT Deflate(const RECT& r, int dx, int dy) {
    return RECT{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
}

// A line of shown text and where it starts in the whole shown text.
struct TextLine {
    std::u16string text;
    // Lets an index into the whole text, such as the underlined character's, be turned into an
    // index within this line.
    int start = 0;
};

// How many UTF-16 units from `from` fit in `width` pixels: whole characters
// (the units one glyph cluster draws) in the text's order, each as wide as
// it is drawn, at least one.
std::size_t Fitting(const std::u16string& text, std::size_t from, std::size_t end, int width) {
    const TextLayout layout = LayOutLine(std::u16string_view(text).substr(from, end - from));
    const std::vector<CharacterSpan>& spans = layout.spans;
    std::size_t count = 0;
    int used = 0;
    // Units that share both edges are taken as one character, so a line is not cut between them.
    for (std::size_t unit = 0; unit < spans.size();) {
        std::size_t next = unit + 1;
        while (next < spans.size() && spans[next].left == spans[unit].left &&
               spans[next].right == spans[unit].right) {
            ++next;
        }
        const int advance = spans[unit].right - spans[unit].left;
        // The gap after the last character may hang over the edge. With 6-pixel characters, a
        // width of 17 takes three (18 - 1 = 17) and a width of 16 only two.
        if (count > 0 && used + advance - 1 > width) {
            break;
        }
        used += advance;
        count = next;
        unit = next;
    }
    // At least one unit is reported even when nothing fits, because LayOut moves on by this amount
    // and would otherwise loop for good.
    return std::max<std::size_t>(count, 1);
}

// Splits at line feeds (a carriage return before one is dropped) and, when
// wrapping, at the last blank that keeps a line inside `width`.
std::vector<TextLine> LayOut(const std::u16string& shown, int width, bool wrap) {
    std::vector<TextLine> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = shown.find(u'\n', start);
        if (end == std::u16string::npos) {
            end = shown.size();
        }
        // The test against start keeps an empty line from looking at the character before it. A
        // carriage return that ends the whole text is dropped as well.
        const std::size_t lineEnd = end > start && shown[end - 1] == u'\r' ? end - 1 : end;
        std::size_t from = start;
        // The gap after the last character is left out of the width, as in Fitting; the two have
        // to agree on what fits.
        while (wrap &&
               Canvas::TextWidth(std::u16string_view(shown).substr(from, lineEnd - from)) - 1 > width) {
            const std::size_t fit = Fitting(shown, from, lineEnd, width);
            // The search includes the unit just after those that fit, so a word that ends exactly
            // at the edge stays whole. In "abc def" with three units fitting, the blank at 3 is
            // found, the line is "abc" and the next one starts at 4.
            const std::size_t blank = shown.rfind(u' ', from + fit);
            // With no blank after the line's start, the word itself is cut. A blank at or before
            // the start would give an empty line or go back over text already placed.
            if (blank == std::u16string::npos || blank <= from) {
                lines.push_back({shown.substr(from, fit), static_cast<int>(from)});
                from += fit;
            } else {
                lines.push_back({shown.substr(from, blank - from), static_cast<int>(from)});
                // The blank at the break belongs to neither line, yet the start of the next line
                // still counts it.
                from = blank + 1;
            }
        }
        // Also adds the empty lines: an empty text gives one line, and "a" with a line feed after
        // it gives "a" and an empty one.
        lines.push_back({shown.substr(from, lineEnd - from), static_cast<int>(from)});
        if (end == shown.size()) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// Types other than centre and right go to the left edge. Text wider than the rectangle starts left
// of it when centred or set right, and the caller's clip cuts it.
int AlignedX(const RECT& r, int textWidth, DWORD type) {
    if (type == SS_CENTER) {
        return r.left + (Width(r) - textWidth) / 2;
    }
    if (type == SS_RIGHT) {
        return r.right - textWidth;
    }
    return r.left;
}

// Gives none when the icon has no resource id, the program has no resources or the group holds no
// image; PaintStatic then leaves the place blank.
std::optional<res::IconImage> IconImageFor(HICON icon, int size) {
    const std::optional<int> id = win::IconResourceId(icon);
    const res::ResourceFile* file = res::ProgramResources();
    if (!id || !file) {
        return std::nullopt;
    }
    std::optional<res::IconGroup> group = file->LoadIconGroup(static_cast<std::uint16_t>(*id));
    if (!group || group->images.empty()) {
        return std::nullopt;
    }
    // The largest image that fits, else the smallest.
    auto best =
        std::min_element(group->images.begin(), group->images.end(),
                         [](const auto& a, const auto& b) { return a.colour.width < b.colour.width; });
    // The search starts from the smallest image, so that one remains when none fits. Of widths 16,
    // 32 and 48, a size of 32 picks 32, and a size of 10 picks 16.
    for (auto it = group->images.begin(); it != group->images.end(); ++it) {
        if (it->colour.width <= size && it->colour.width > best->colour.width) {
            best = it;
        }
    }
    return *best;
}

// Serves one Paint call, which moves the canvas out. It holds the view by reference, so the view
// has to outlive it.
class Painter {
public:
    explicit Painter(const ScreenView& view)
        : m_view(view), m_canvas(kScreenWidth, kScreenHeight, kDesktop) {}

    Canvas Paint() {
        // The list runs from front to back, so it is walked in reverse. Only its first window may
        // show a focused control.
        for (auto it = m_view.windows.rbegin(); it != m_view.windows.rend(); ++it) {
            PaintWindow(*it, &*it == &m_view.windows.front());
        }
        // The bars come after the windows and so cover any window that reaches under them.
        PaintNavigationBar();
        PaintMenuBar();
        if (m_view.sipUp) {
            PaintInputPanel(m_view.sipRect);
        }
        if (m_view.notice) {
            PaintNotice(*m_view.notice);
        }
        return std::move(m_canvas);
    }

private:
    void PaintWindow(const WindowView& w, bool front) {
        const RECT client = screen::ClientRectOf(w);
        // Covers whatever the windows behind have painted here.
        m_canvas.Fill(w.rect, kWhite);
        if (!w.fullScreen) {
            PaintCaption(w, screen::CaptionRectOf(w));
            m_canvas.Frame(w.rect, kBlack);
        }
        if (w.messageBox) {
            PaintMessageBoxIcon(w);
        }
        for (const ControlView& c : w.controls) {
            if (c.visible) {
                // The null test matters when no control has the focus: a control without a handle
                // would otherwise match a null focus. The clip keeps a control inside the client
                // area, though its own rectangle still sets its layout.
                PaintControl(c, Intersect(c.rect, client), front && c.hwnd == w.focus && c.hwnd != nullptr);
            }
        }
        // An open list lies over the other controls.
        for (const ControlView& c : w.controls) {
            // The list is not cut to the client area and may hang over the window's edge. A window
            // further to the front, painted later, still covers it.
            if (c.visible && c.dropped) {
                PaintDropDownList(c);
            }
        }
    }

    // Three rows of 5, 3 and 1 pixels. The widest row is at cy + 1 for an arrow up and at cy - 1
    // for one down, and the tip is on the opposite side.
    void Arrow(int cx, int cy, bool up, Colour colour, const RECT& clip) {
        for (int row = 0; row < 3; ++row) {
            const int y = up ? cy + 1 - row : cy - 1 + row;
            for (int dx = -2 + row; dx <= 2 - row; ++dx) {
                m_canvas.Set(cx + dx, y, colour, clip);
            }
        }
    }

    void PaintDropDownList(const ControlView& c) {
        const RECT& list = c.listRect;
        m_canvas.Fill(list, kWhite);
        m_canvas.Frame(list, kBlack);
        const win::ComboListParts parts = win::ComboListPartsOf(list, c.listScrolls);
        if (c.listScrolls) {
            PaintListScrollBar(c, parts.scrollBar);
        }
        const Colour colour = c.enabled ? kBlack : kGreyText;
        for (int row = 0; row < c.listRows; ++row) {
            const int index = c.listFirst + row;
            // The list may have room for more rows than there are items left.
            if (index < 0 || index >= static_cast<int>(c.items.size())) {
                break;
            }
            const RECT line = parts.Row(row);
            const bool hot = index == c.listHot;
            if (hot) {
                m_canvas.Fill(line, kHighlight);
            }
            m_canvas.Text(line.left + 2, line.top, c.items[static_cast<std::size_t>(index)],
                          hot ? kWhite : colour, line);
        }
    }

    // The list's scroll bar: an arrow at each end and a thumb where the rows
    // shown lie in the whole list.
    void PaintListScrollBar(const ControlView& c, const RECT& bar) {
        m_canvas.Fill(bar, kFace);
        // At most a third of the bar each, so that a short bar still has a track between its
        // arrows.
        const int arrow = std::min(win::kListScrollBarWidth, Height(bar) / 3);
        const RECT up{bar.left, bar.top, bar.right, bar.top + arrow};
        const RECT down{bar.left, bar.bottom - arrow, bar.right, bar.bottom};
        m_canvas.Bevel(up, false);
        m_canvas.Bevel(down, false);
        Arrow(up.left + Width(up) / 2, up.top + Height(up) / 2, true, kBlack, up);
        Arrow(down.left + Width(down) / 2, down.top + Height(down) / 2, false, kBlack, down);
        const int track = Height(bar) - 2 * arrow;
        const int count = std::max<int>(1, static_cast<int>(c.items.size()));
        // The thumb is at least 4 pixels high, so a track this short would leave it no room to
        // move.
        if (track <= 4) {
            return;
        }
        // The thumb's height is the share of rows shown, and its place is the share of the
        // possible scrolling done. With a track of 60, 20 items, 5 rows and first row 15, it is 15
        // high and starts 45 down, just at the end of the track. The inner maximum avoids a
        // division by zero when all rows fit.
        const int thumbHeight = std::max(4, track * c.listRows / count);
        const int thumbTop =
            up.bottom + (track - thumbHeight) * c.listFirst / std::max(1, count - c.listRows);
        const RECT thumb{bar.left, thumbTop, bar.right, thumbTop + thumbHeight};
        m_canvas.Fill(thumb, kFace);
        m_canvas.Bevel(thumb, false);
    }

    void PaintCaption(const WindowView& w, const RECT& bar) {
        if (Height(bar) <= 1) {
            return;
        }
        m_canvas.Fill(bar, kTitleBar);
        RECT textArea = Deflate(bar, 3, 0);
        if (w.closeBox) {
            const RECT box = screen::CloseRectOf(w);
            m_canvas.Fill(box, kFace);
            m_canvas.Bevel(box, false);
            // Both strokes run over columns 3 to 8, one from each side, and cross in the middle of
            // a 12-pixel box.
            for (int i = 3; i < 9; ++i) {
                m_canvas.Set(box.left + i, box.top + i, kBlack, box);
                m_canvas.Set(box.left + 11 - i, box.top + i, kBlack, box);
            }
            // The caption's clip ends before the button, so a long caption does not run over it.
            textArea.right = box.left - 2;
        }
        if (w.doneButton) {
            const RECT ok = screen::DoneRectOf(w);
            m_canvas.Frame(ok, kWhite);
            m_canvas.Text(ok.left + 3, ok.top - 1, u"ok", kWhite, ok);
            textArea.right = ok.left - 2;
        }
        m_canvas.Text(textArea.left + 1, bar.top + (Height(bar) - kCellHeight) / 2, w.caption, kWhite,
                      textArea);
    }

    // A character of the font drawn `scale` times its size, its cell's
    // top-left corner at x, y.
    void BigGlyph(int x, int y, char16_t c, int scale, Colour colour, const RECT& clip) {
        const Glyph& glyph = GlyphFor(c);
        for (int row = 0; row < kGlyphRows; ++row) {
            for (int column = 0; column < glyph.width; ++column) {
                if (((glyph.rows[static_cast<std::size_t>(row)] >> (4 - glyph.left - column)) & 1) == 0) {
                    continue;
                }
                // Each pixel of the font becomes a square of scale by scale. Fill knows only the
                // canvas's edges, so the clip has to be applied here.
                m_canvas.Fill(Intersect(RECT{x + column * scale, y + row * scale, x + (column + 1) * scale,
                                             y + (row + 1) * scale},
                                        clip),
                              colour);
            }
        }
    }

    // The disc has an even width with its centre between pixels. With radius 8 the limits are 256
    // and 196: the pixel at x 7, y 0 has 15 * 15 + 1 = 226 and falls in the black ring, and the
    // one at x 6 has 170 and is filled.
    void Disc(const RECT& r, Colour fill) {
        const int radius = Width(r) / 2;
        const int cx = r.left + radius, cy = r.top + radius;
        for (int y = -radius; y < radius; ++y) {
            for (int x = -radius; x < radius; ++x) {
                // Distances from the pixel's middle, doubled to stay in integers.
                const int dx = 2 * x + 1, dy = 2 * y + 1, d = dx * dx + dy * dy;
                const int outer = 4 * radius * radius, inner = 4 * (radius - 1) * (radius - 1);
                if (d <= outer) {
                    m_canvas.Set(cx + x, cy + y, d > inner ? kBlack : fill, r);
                }
            }
        }
    }

    // The half width grows evenly with the rows. For a square of 32 there are 30 rows, and the
    // last has half = 29 * 32 / 60 = 15, which spans all 32 columns. The outline is two pixels
    // wide on each slope and one at the base.
    void Triangle(const RECT& r, Colour fill) {
        const int height = Height(r) - 2;
        const int middle = r.left + Width(r) / 2;
        for (int row = 0; row < height; ++row) {
            const int half = row * Width(r) / (2 * height);
            const int y = r.top + 1 + row;
            for (int x = middle - half - 1; x <= middle + half; ++x) {
                // On the first rows both slopes meet, so the tip is solid black.
                const bool edge = x <= middle - half || x >= middle + half - 1 || row == height - 1;
                m_canvas.Set(x, y, edge ? kBlack : fill, r);
            }
        }
    }

    // The symbol of a message box's type, left of its text: a red disc with a
    // white cross for an error, a yellow triangle with "!" for a warning, a
    // blue disc with a white "?" or "i" for a question or information.
    void PaintMessageBoxIcon(const WindowView& w) {
        const RECT& r = w.iconRect;
        // Below 16 pixels no symbol is drawn at all.
        if (w.icon == screen::MessageIcon::None || Width(r) < 16) {
            return;
        }
        const int scale = Width(r) / 12;
        switch (w.icon) {
            case screen::MessageIcon::Error: {
                Disc(r, kErrorRed);
                const int inset = Width(r) / 4;
                // Both diagonals are drawn in one pass, three pixels wide. In a 32-pixel disc they
                // run from 8 to 23, which keeps the cross clear of the ring.
                for (int i = inset; i < Width(r) - inset; ++i) {
                    for (int t = -1; t <= 1; ++t) {
                        m_canvas.Set(r.left + i + t, r.top + i, kWhite, r);
                        m_canvas.Set(r.right - 1 - i + t, r.top + i, kWhite, r);
                    }
                }
                break;
            }
            case screen::MessageIcon::Warning:
                Triangle(r, kWarningYellow);
                BigGlyph(r.left + Width(r) / 2 - scale / 2, r.top + Height(r) / 4 - 2 * scale + 2, u'!',
                         scale, kBlack, r);
                break;
            case screen::MessageIcon::Question:
            case screen::MessageIcon::Information: {
                Disc(r, kInformationBlue);
                const char16_t mark = w.icon == screen::MessageIcon::Question ? u'?' : u'i';
                const int width = GlyphFor(mark).width * scale;
                // The mark is centred by its real width, since glyphs differ. For a 32-pixel icon
                // the scale is 2 and the top row lies at 16 - 6 - 2 = 8, so the seven rows above
                // the baseline fill 8 to 21.
                BigGlyph(r.left + (Width(r) - width) / 2,
                         r.top + Height(r) / 2 - (kGlyphTop + 4) * scale / 2 - 2, mark, scale, kWhite, r);
                break;
            }
            case screen::MessageIcon::None:
                break;
        }
    }

    // A control of any other class is left unpainted, and the window's white shows through.
    void PaintControl(const ControlView& c, const RECT& clip, bool focused) {
        if (c.className == "Static") {
            PaintStatic(c, clip);
        } else if (c.className == "Edit") {
            PaintEdit(c, clip, focused);
        } else if (c.className == "Button") {
            PaintButton(c, clip, focused);
        } else if (c.className == "ComboBox") {
            PaintComboBox(c, clip, focused);
        }
    }

    void PaintStatic(const ControlView& c, const RECT& clip) {
        const DWORD type = c.style & SS_TYPEMASK;
        if (type == SS_ICON) {
            // The longer side is the limit, so the chosen image may be larger than the shorter
            // side; the clip cuts what is over.
            if (auto image = IconImageFor(c.icon, std::max(Width(c.rect), Height(c.rect)))) {
                const res::Bitmap& b = image->colour;
                m_canvas.Blit(b, RECT{0, 0, b.width, b.height}, c.rect.left, c.rect.top, clip);
            }
            return;
        }
        if (type == SS_BLACKRECT) {
            m_canvas.Fill(clip, kBlack);
            return;
        }
        const win::PrefixText prefix = win::ParsePrefix(c.text, (c.style & SS_NOPREFIX) != 0);
        // Other types still break at line feeds, but their long lines are clipped instead of
        // wrapped.
        const bool wrap = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
        const Colour colour = c.enabled ? kBlack : kGreyText;
        int y = c.rect.top;
        for (const TextLine& line : LayOut(prefix.shown, Width(c.rect), wrap)) {
            const int x =
                AlignedX(c.rect, Canvas::TextWidth(line.text), type == SS_LEFTNOWORDWRAP ? SS_LEFT : type);
            // The prefix gives one index into the whole text, and only the line that holds it gets
            // a mark. Index 5 in "Save", line feed, "All" is outside the first line (0 to 3) and
            // becomes 0 in the second, which starts at 5.
            const int underline = prefix.underline >= line.start &&
                                          prefix.underline < line.start + static_cast<int>(line.text.size())
                                      ? prefix.underline - line.start
                                      : -1;
            m_canvas.Text(x, y, line.text, colour, clip, underline);
            y += kCellHeight;
        }
    }

    void PaintEdit(const ControlView& c, const RECT& clip, bool focused) {
        m_canvas.Fill(clip, kWhite);
        if (c.style & WS_BORDER) {
            m_canvas.Frame(c.rect, kBlack);
        }
        std::u16string text = c.text;
        if (c.style & ES_PASSWORD) {
            // Masked before the layout, so that the caret, the scrolling and the selection are
            // measured on the stars. One star for each UTF-16 unit keeps the selection's indexes
            // valid.
            text.assign(text.size(), u'*');
        }
        const RECT inner = Intersect(Deflate(c.rect, 2, 1), clip);
        // Leaves three pixels on each side; the text starts at the same three below.
        const int room = Width(c.rect) - 6;
        // The selection's end may lie outside the text, and the layout is asked only about places
        // within it.
        const int caret = std::clamp(c.selEnd, 0, static_cast<int>(text.size()));
        // The text stays in logical order; it is shown (and the caret stands)
        // as the layout places it.
        const TextLayout layout = LayOutLine(text);
        const int caretAt = layout.CaretX(static_cast<std::size_t>(caret));
        // Scrolled just enough that the caret shows, by whole glyphs.
        int scroll = 0;
        // Drops glyphs from the left until the caret fits. With 6-pixel glyphs, room for 30 and
        // the caret at 48, scroll goes 6, 12, 18 and stops there, as 48 - 18 = 30.
        for (const PlacedGlyph& glyph : layout.glyphs) {
            if (caretAt - scroll <= room) {
                break;
            }
            scroll = glyph.x + glyph.advance;
        }
        const int y = c.rect.top + (Height(c.rect) - kCellHeight) / 2 + 1;
        const int selFrom = std::clamp(std::min(c.selStart, c.selEnd), 0, static_cast<int>(text.size()));
        const int selTo = std::clamp(std::max(c.selStart, c.selEnd), 0, static_cast<int>(text.size()));
        const Colour colour = c.enabled ? kBlack : kGreyText;
        const int x = c.rect.left + 3 - scroll;
        auto selected = [&](std::size_t unit) {
            // Without the focus the selection is kept but not shown.
            return focused && static_cast<int>(unit) >= selFrom && static_cast<int>(unit) < selTo;
        };
        // Filled unit by unit, because in text of mixed directions the selected units need not
        // stand side by side. The highlight goes down before the glyphs, which are drawn on top of
        // it.
        for (std::size_t unit = 0; unit < layout.spans.size(); ++unit) {
            const CharacterSpan& span = layout.spans[unit];
            if (selected(unit) && span.right > span.left) {
                m_canvas.Fill(
                    Intersect(RECT{x + span.left - 1, y, x + span.right, y + kCellHeight - 2}, inner),
                    kHighlight);
            }
        }
        m_canvas.Glyphs(x, y - 1, layout, colour, inner,
                        [&](const PlacedGlyph& glyph) { return selected(glyph.cluster) ? kWhite : colour; });
        // The caret shows only when nothing is selected.
        if (focused && selFrom == selTo) {
            const int caretX = x + caretAt - 1;
            m_canvas.Fill(Intersect(RECT{caretX, y, caretX + 1, y + kCellHeight - 2}, inner), kBlack);
        }
    }

    void PaintButton(const ControlView& c, const RECT& clip, bool focused) {
        const DWORD type = c.style & BS_TYPEMASK;
        const win::PrefixText prefix = win::ParsePrefix(c.text, false);
        const Colour colour = c.enabled ? kBlack : kGreyText;
        if (type == BS_GROUPBOX) {
            // The frame starts half a text line down, so that the label sits across its top edge.
            // The white fill then opens a gap in that edge before the label is drawn.
            m_canvas.Frame(RECT{c.rect.left, c.rect.top + kCellHeight / 2, c.rect.right, c.rect.bottom},
                           kDarkEdge);
            const int end = c.rect.left + 6;
            m_canvas.Fill(Intersect(RECT{end, c.rect.top, end + Canvas::TextWidth(prefix.shown) + 2,
                                         c.rect.top + kCellHeight},
                                    clip),
                          kWhite);
            m_canvas.Text(end + 1, c.rect.top, prefix.shown, colour, clip, prefix.underline);
            return;
        }
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) {
            const RECT box{c.rect.left, c.rect.top + (Height(c.rect) - 11) / 2, c.rect.left + 11,
                           c.rect.top + (Height(c.rect) - 11) / 2 + 11};
            m_canvas.Fill(Intersect(box, clip), kWhite);
            m_canvas.Frame(box, kBlack);
            m_canvas.Text(box.right + 4, c.rect.top + (Height(c.rect) - kCellHeight) / 2, prefix.shown,
                          colour, clip, prefix.underline);
            return;
        }
        m_canvas.Fill(clip, kFace);
        RECT edge = c.rect;
        if (type == BS_DEFPUSHBUTTON) {
            // The default button's black frame takes the outermost pixel, and the bevel, label and
            // focus marks all move in by one with edge.
            m_canvas.Frame(c.rect, kBlack);
            edge = Deflate(edge, 1, 1);
        }
        m_canvas.Bevel(edge, false);
        const int width = Canvas::TextWidth(prefix.shown);
        const int x = c.rect.left + (Width(c.rect) - width) / 2;
        const int y = c.rect.top + (Height(c.rect) - kCellHeight) / 2 + 1;
        // Keeps a long label off the bevel.
        const RECT inner = Intersect(Deflate(edge, 2, 2), clip);
        m_canvas.Text(x, y, prefix.shown, colour, inner, prefix.underline);
        if (focused) {
            const RECT dots = Deflate(edge, 3, 3);
            // Only each second pixel is set, which gives a dotted line just inside the bevel.
            for (int px = dots.left; px < dots.right; px += 2) {
                m_canvas.Set(px, dots.top, kBlack, clip);
                m_canvas.Set(px, dots.bottom - 1, kBlack, clip);
            }
            for (int py = dots.top; py < dots.bottom; py += 2) {
                m_canvas.Set(dots.left, py, kBlack, clip);
                m_canvas.Set(dots.right - 1, py, kBlack, clip);
            }
        }
    }

    void PaintComboBox(const ControlView& c, const RECT& clip, bool focused) {
        m_canvas.Fill(clip, kWhite);
        m_canvas.Frame(c.rect, kBlack);
        // One pixel in from the frame on three sides, so the bevel does not paint over it.
        const RECT button{c.rect.right - kDropButtonWidth - 1, c.rect.top + 1, c.rect.right - 1,
                          c.rect.bottom - 1};
        m_canvas.Fill(Intersect(button, clip), kFace);
        m_canvas.Bevel(button, false);
        const int ax = button.left + Width(button) / 2, ay = button.top + Height(button) / 2 - 1;
        for (int row = 0; row < 3; ++row) {
            for (int dx = -2 + row; dx <= 2 - row; ++dx) {
                m_canvas.Set(ax + dx, ay + row, kBlack, clip);
            }
        }
        const RECT field =
            Intersect(RECT{c.rect.left + 2, c.rect.top + 2, button.left - 1, c.rect.bottom - 2}, clip);
        const int y = c.rect.top + (Height(c.rect) - kCellHeight) / 2 + 1;
        Colour colour = c.enabled ? kBlack : kGreyText;
        // The focus colours replace the grey of a disabled control as well.
        if (focused) {
            m_canvas.Fill(field, kHighlight);
            colour = kWhite;
        }
        m_canvas.Text(c.rect.left + 3, y, c.text, colour, field);
    }

    void PaintNavigationBar() {
        const RECT bar = screen::Geometry().navigationBar;
        m_canvas.Fill(bar, kTitleBar);
        // The start flag: four coloured panes.
        const Colour panes[] = {0xFFFF0000, 0xFF00C000, 0xFF0000FF, 0xFFFFFF00};
        for (int i = 0; i < 4; ++i) {
            // Panes of 7 pixels stand 8 apart, which leaves a one-pixel gap; the last starts at
            // 13, 13.
            const int x = 5 + (i % 2) * 8, y = 5 + (i / 2) * 8;
            m_canvas.Fill(RECT{x, y, x + 7, y + 7}, panes[i]);
        }
        const screen::NavigationBarView nav = screen::NavigationBarOf(m_view);
        RECT title{24, bar.top, bar.right - 4, bar.bottom};
        if (nav.done) {
            // Greyed while a dialog lies over its window: a tap there does nothing.
            const RECT ok = screen::Geometry().navigationDone;
            m_canvas.Fill(ok, nav.doneWorks ? kWhite : kFace);
            m_canvas.Frame(ok, nav.doneWorks ? kBlack : kGreyText);
            m_canvas.Text(ok.left + 6, ok.top + 1, u"ok", nav.doneWorks ? kTitleBar : kGreyText, ok);
            // The title gives way to the button and is clipped before it.
            title.right = ok.left - 4;
        }
        m_canvas.Text(title.left, (Height(bar) - kCellHeight) / 2, nav.title, kWhite, title);
    }

    void PaintMenuBar() {
        const RECT bar = screen::Geometry().menuBar;
        m_canvas.Fill(bar, kFace);
        m_canvas.Fill(RECT{bar.left, bar.top, bar.right, bar.top + 1}, kDarkEdge);
        m_canvas.Fill(RECT{bar.left, bar.top + 1, bar.right, bar.top + 2}, kWhite);
        const MenuBarView* menu = nullptr;
        // Windows are listed from the front, so the frontmost one that has a menu bar supplies it,
        // even if others lie over it.
        for (const WindowView& w : m_view.windows) {
            if (w.menuBar) {
                menu = &*w.menuBar;
                break;
            }
        }
        // Drawn before the return below, since the button can be there without a menu.
        if (m_view.sipButton) {
            PaintSipButton(*m_view.sipButton, m_view.sipUp);
        }
        if (!menu) {
            return;
        }
        std::optional<res::Bitmap> images;
        if (const res::ResourceFile* file = res::ProgramResources(); file && menu->bitmapId > 0) {
            images = file->LoadBitmap(static_cast<std::uint16_t>(menu->bitmapId));
        }
        for (const screen::ToolbarButtonView& button : menu->buttons) {
            const RECT r = button.rect;
            // Id 0 is a separator: a dark line with a white one beside it, which looks engraved.
            // It is drawn even when the bitmap cannot be loaded, while the other buttons then stay
            // blank.
            if (button.id == 0) {
                const int x = r.left + Width(r) / 2 - 1;
                m_canvas.Fill(RECT{x, r.top + 2, x + 1, r.bottom - 2}, kDarkEdge);
                m_canvas.Fill(RECT{x + 1, r.top + 2, x + 2, r.bottom - 2}, kWhite);
                continue;
            }
            if (!images || button.image < 0) {
                continue;
            }
            const int w = menu->imageSize.cx, h = menu->imageSize.cy;
            // The images lie side by side in one strip. With 16-pixel images, number 3 covers
            // columns 48 to 63.
            const RECT source{button.image * w, 0, button.image * w + w, h};
            m_canvas.Blit(*images, source, r.left + (Width(r) - w) / 2, r.top + (Height(r) - h) / 2, r);
        }
    }

    // The input-panel button: a keyboard, drawn pressed in while the panel is
    // up and raised while it is down.
    void PaintSipButton(const RECT& r, bool up) {
        m_canvas.Fill(r, up ? kHighlight : kFace);
        m_canvas.Bevel(r, up);
        const Colour ink = up ? kWhite : kBlack;
        const RECT keyboard{r.left + (Width(r) - 16) / 2, r.top + (Height(r) - 10) / 2,
                            r.left + (Width(r) - 16) / 2 + 16, r.top + (Height(r) - 10) / 2 + 10};
        m_canvas.Frame(keyboard, ink);
        for (int row = 0; row < 2; ++row) {
            for (int key = 0; key < 6; ++key) {
                // The second row of keys is shifted by one pixel: the first has its dots at 2, 4
                // up to 12, the second at 3 up to 13.
                m_canvas.Set(keyboard.left + 2 + key * 2 + (row == 1 ? 1 : 0), keyboard.top + 2 + row * 2,
                             ink, r);
            }
        }
        m_canvas.Fill(RECT{keyboard.left + 4, keyboard.top + 7, keyboard.right - 4, keyboard.top + 8}, ink);
    }

    // The keys are the ones a tap finds (TapTargets.h), so that every key
    // shown types and nothing else does.
    void PaintInputPanel(const RECT& panel) {
        m_canvas.Fill(panel, kFace);
        m_canvas.Fill(RECT{panel.left, panel.top, panel.right, panel.top + 1}, kDarkEdge);
        for (const screen::PanelKey& key : screen::InputPanelKeys(panel)) {
            m_canvas.Fill(key.rect, kWhite);
            m_canvas.Frame(key.rect, kDarkEdge);
            // The space key is left without a label.
            if (key.types == u" ") {
                continue;
            }
            // Single characters start at a fixed place in the key, and longer labels are centred
            // by their width.
            const int x = key.label.size() == 1
                              ? key.rect.left + 6
                              : key.rect.left + (Width(key.rect) - Canvas::TextWidth(key.label)) / 2;
            m_canvas.Text(x, key.rect.top + (Height(key.rect) - kCellHeight) / 2, key.label, kBlack,
                          key.rect);
        }
    }

    // The shell's notice, over everything: a raised box, its lines centred.
    void PaintNotice(const std::u16string& text) {
        const RECT box = shell::kNoticeRect;
        m_canvas.Fill(box, kFace);
        m_canvas.Frame(box, kBlack);
        m_canvas.Bevel(Deflate(box, 1, 1), false);
        const RECT inside = Deflate(box, 4, 3);
        const std::vector<TextLine> lines = LayOut(text, Width(inside), true);
        // Lines that do not fit are left out from the end, and those that remain are centred as a
        // block. A height of 60 would show 60 / 13 = 4 lines.
        const int shown = std::min<int>(static_cast<int>(lines.size()), Height(inside) / kCellHeight);
        int y = inside.top + (Height(inside) - shown * kCellHeight) / 2;
        for (int i = 0; i < shown; ++i) {
            const std::u16string& line = lines[static_cast<std::size_t>(i)].text;
            m_canvas.Text(inside.left + (Width(inside) - Canvas::TextWidth(line)) / 2, y, line, kBlack,
                          inside);
            y += kCellHeight;
        }
    }

    const ScreenView& m_view;
    Canvas m_canvas;
};

}  // namespace

// The view is read only during this call; the canvas returned keeps no reference to it.
Canvas PaintScreen(const ScreenView& view) {
    return Painter(view).Paint();
}

}  // namespace vnr::pixels
