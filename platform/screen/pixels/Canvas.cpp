/*
 * Holds the pixels row by row and draws shapes, bitmaps and text into them. Single pixels go
 * through Set, which checks both the clip rectangle and the canvas; Fill, and with it Frame and
 * Bevel, is cut to the canvas only, so a caller that wants a clip intersects first. Text lays a
 * line out and passes it to Glyphs, which draws each glyph by its source and counts it in
 * m_glyphs.
 */
#include "platform/screen/pixels/Canvas.h"

#include <algorithm>

#include "platform/screen/pixels/PixelFont.h"

namespace vnr::pixels {

// Right and bottom are exclusive. Rectangles that do not meet give an empty result rather than a
// negative one: 0 to 10 and 20 to 30 give left 20 and right 10, and right is then raised to 20.
// Fill relies on this, as its count must not be negative.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.right < r.left) {
        r.right = r.left;
    }
    if (r.bottom < r.top) {
        r.bottom = r.top;
    }
    return r;
}

Canvas::Canvas(int width, int height, Colour background)
    : m_width(width),
      m_height(height),
      m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background) {}

Colour Canvas::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        // Blend reads the paper before Set has clipped the point, so places off the canvas do
        // reach this.
        return 0;
    }
    return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                    static_cast<std::size_t>(x)];
}

void Canvas::Set(int x, int y, Colour colour, const RECT& clip) {
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom || x < 0 || y < 0 ||
        x >= m_width || y >= m_height) {
        return;
    }
    m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)] =
        colour;
}

void Canvas::Fill(const RECT& rect, Colour colour) {
    const RECT r = Intersect(rect, RECT{0, 0, m_width, m_height});
    for (LONG y = r.top; y < r.bottom; ++y) {
        std::fill_n(m_pixels.begin() + static_cast<std::ptrdiff_t>(y) * m_width + r.left, r.right - r.left,
                    colour);
    }
}

void Canvas::Frame(const RECT& rect, Colour colour) {
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        return;
    }
    Fill(RECT{rect.left, rect.top, rect.right, rect.top + 1}, colour);
    Fill(RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, colour);
    Fill(RECT{rect.left, rect.top, rect.left + 1, rect.bottom}, colour);
    Fill(RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, colour);
}

void Canvas::Bevel(const RECT& rect, bool sunken) {
    constexpr Colour kLight = 0xFFFFFFFF, kShadow = 0xFF808080, kDark = 0xFF000000;
    if (rect.right - rect.left < 2 || rect.bottom - rect.top < 2) {
        return;
    }
    const Colour topLeft = sunken ? kShadow : kLight;
    const Colour bottomRight = sunken ? kLight : kDark;
    // The light edges stop one pixel short, which leaves the top right and bottom left corners to
    // the other colour.
    Fill(RECT{rect.left, rect.top, rect.right - 1, rect.top + 1}, topLeft);
    Fill(RECT{rect.left, rect.top, rect.left + 1, rect.bottom - 1}, topLeft);
    Fill(RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, bottomRight);
    Fill(RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, bottomRight);
    // A raised edge gets a second, grey line inside the dark one, if there is room for both.
    if (!sunken && rect.right - rect.left > 3 && rect.bottom - rect.top > 3) {
        Fill(RECT{rect.left + 1, rect.bottom - 2, rect.right - 1, rect.bottom - 1}, kShadow);
        Fill(RECT{rect.right - 2, rect.top + 1, rect.right - 1, rect.bottom - 1}, kShadow);
    }
}

void Canvas::Blit(const res::Bitmap& bitmap, const RECT& source, int x, int y, const RECT& clip,
                  std::optional<Colour> transparent) {
    const RECT from = Intersect(source, RECT{0, 0, bitmap.width, bitmap.height});
    for (LONG sy = from.top; sy < from.bottom; ++sy) {
        for (LONG sx = from.left; sx < from.right; ++sx) {
            const Colour pixel =
                bitmap.argb[static_cast<std::size_t>(sy) * static_cast<std::size_t>(bitmap.width) +
                            static_cast<std::size_t>(sx)];
            // The transparent colour is compared with all 32 bits, alpha included.
            if ((pixel >> 24) == 0 || (transparent && pixel == *transparent)) {
                continue;
            }
            // Measured from the source asked for, not the part cut to the bitmap: a source that
            // starts at -2 puts the bitmap's column 0 at x + 2.
            Set(x + (sx - source.left), y + (sy - source.top), pixel | 0xFF000000u, clip);
        }
    }
}

void Canvas::BuiltInGlyph(int x, int y, char16_t c, Colour colour, const RECT& clip) {
    const Glyph& glyph = GlyphFor(c);
    for (int row = 0; row < kGlyphRows; ++row) {
        for (int column = 0; column < glyph.width; ++column) {
            // Columns count from the glyph's first inked one. With left 1, column 0 is bit 3.
            if ((glyph.rows[static_cast<std::size_t>(row)] >> (4 - glyph.left - column)) & 1) {
                Set(x + column, y + kGlyphTop + row, colour, clip);
            }
        }
    }
}

void Canvas::Blend(int x, int y, Colour colour, int coverage, const RECT& clip) {
    if (coverage <= 0) {
        return;
    }
    if (coverage >= 255) {
        Set(x, y, colour, clip);
        return;
    }
    const Colour paper = At(x, y);
    Colour mixed = 0xFF000000u;
    for (int shift : {0, 8, 16}) {
        const int ink = static_cast<int>((colour >> shift) & 0xFF);
        const int under = static_cast<int>((paper >> shift) & 0xFF);
        // Adding 127 rounds to the nearest value: ink 10 over 0 at coverage 150 gives 1627 / 255 =
        // 6, where plain division would give 5.
        mixed |= static_cast<Colour>((ink * coverage + under * (255 - coverage) + 127) / 255) << shift;
    }
    Set(x, y, mixed, clip);
}

void Canvas::UnicodeGlyph(int x, int y, const pixels::UnicodeGlyph& glyph, Colour colour, const RECT& clip) {
    // The glyph's top counts upward from the baseline, so a larger one starts higher.
    const int top = y + kUnicodeBaseline - glyph.top;
    for (int row = 0; row < glyph.rows; ++row) {
        for (int column = 0; column < glyph.width; ++column) {
            Blend(x + glyph.left + column, top + row, colour,
                  glyph.coverage[static_cast<std::size_t>(row * glyph.width + column)], clip);
        }
    }
}

int Canvas::Text(int x, int y, std::u16string_view text, Colour colour, const RECT& clip, int underline) {
    const TextLayout layout = LayOutLine(text);
    Glyphs(x, y, layout, colour, clip);
    if (underline >= 0 && underline < static_cast<int>(layout.spans.size())) {
        const CharacterSpan& span = layout.spans[static_cast<std::size_t>(underline)];
        // The last column of the span is the gap after the character and stays clear.
        for (int column = span.left; column < span.right - 1; ++column) {
            Set(x + column, y + kBaseline + 2, colour, clip);
        }
    }
    return x + layout.width;
}

void Canvas::Glyphs(int x, int y, const TextLayout& layout, Colour colour, const RECT& clip,
                    const std::function<Colour(const PlacedGlyph&)>& colourOf) {
    for (const PlacedGlyph& glyph : layout.glyphs) {
        const Colour ink = colourOf ? colourOf(glyph) : colour;
        switch (glyph.source) {
            case GlyphSource::BuiltIn:
                BuiltInGlyph(x + glyph.x, y, static_cast<char16_t>(glyph.codePoint), ink, clip);
                ++m_glyphs.builtIn;
                break;
            case GlyphSource::Unicode:
                if (glyph.glyph != nullptr) {
                    UnicodeGlyph(x + glyph.x, y - glyph.raise, *glyph.glyph, ink, clip);
                }
                ++m_glyphs.unicode;
                // Recorded even when the glyph has no picture to draw.
                m_glyphs.shaped.push_back(
                    ShapedGlyphDrawn{glyph.face, glyph.index, x + glyph.x, y - glyph.raise});
                break;
            case GlyphSource::Replacement:
                // The box is drawn in place of the character, while the list keeps the code point
                // that was asked for.
                BuiltInGlyph(x + glyph.x, y, u'\x7F', ink, clip);
                m_glyphs.replaced.push_back(glyph.codePoint);
                break;
        }
    }
}

int Canvas::TextWidth(std::u16string_view text) {
    return LayOutLine(text).width;
}

}  // namespace vnr::pixels
