// Canvas: a 32-bit picture of the screen (0xAARRGGBB, opaque) with the few
// drawing operations the screen painter needs. Everything is clipped to the
// canvas and to the clip rectangle given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"
#include "platform/screen/pixels/TextLayout.h"
#include "platform/window/Resources.h"

namespace vnr::pixels {

using Colour = std::uint32_t;

// What the text drawn on a canvas took its glyphs from, so that a picture can
// be checked for characters that showed as the replacement box.
struct ShapedGlyphDrawn {
    int face = -1;       // the Unicode font's file
    unsigned index = 0;  // the glyph in that file
    int x = 0;           // its pen on the canvas, and the top of its line
    int y = 0;
};

struct GlyphsDrawn {
    int builtIn = 0;
    int unicode = 0;
    std::vector<char32_t> replaced;        // each code point drawn as the box
    std::vector<ShapedGlyphDrawn> shaped;  // the Unicode font's glyphs, in the order drawn
};

class Canvas {
public:
    Canvas(int width, int height, Colour background);

    // Attributes
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    Colour At(int x, int y) const;
    const std::vector<Colour>& Pixels() const { return m_pixels; }
    const GlyphsDrawn& Glyphs() const { return m_glyphs; }

    // Operations
    void Set(int x, int y, Colour colour, const RECT& clip);
    void Fill(const RECT& rect, Colour colour);
    void Frame(const RECT& rect, Colour colour);
    // A raised (or, with sunken, pressed) edge inside rect.
    void Bevel(const RECT& rect, bool sunken);
    // A bitmap's part `source` (in the bitmap's pixels), its top-left corner at
    // x, y; pixels of the colour `transparent`, or with no alpha, are left out.
    void Blit(const res::Bitmap& bitmap, const RECT& source, int x, int y, const RECT& clip,
              std::optional<Colour> transparent = std::nullopt);
    // One line of text from x, y (the top of its cells), laid out and shaped
    // by TextLayout; returns the x after its last character. `underline`
    // marks the character at that UTF-16 index.
    int Text(int x, int y, std::u16string_view text, Colour colour, const RECT& clip, int underline = -1);
    // A line laid out already, from x, y; colourOf, when given, picks each
    // glyph's ink.
    void Glyphs(int x, int y, const TextLayout& layout, Colour colour, const RECT& clip,
                const std::function<Colour(const PlacedGlyph&)>& colourOf = {});

    static int TextWidth(std::u16string_view text);

private:
    void BuiltInGlyph(int x, int y, char16_t c, Colour colour, const RECT& clip);
    void UnicodeGlyph(int x, int y, const pixels::UnicodeGlyph& glyph, Colour colour, const RECT& clip);
    // Ink over what is there, by the coverage (0 to 255) of a pixel.
    void Blend(int x, int y, Colour colour, int coverage, const RECT& clip);

    int m_width;
    int m_height;
    std::vector<Colour> m_pixels;
    GlyphsDrawn m_glyphs;
};

RECT Intersect(const RECT& a, const RECT& b);

}  // namespace vnr::pixels
