// The built-in font and the canvas it is drawn on.
#include <gtest/gtest.h>

#include <set>

#include "platform/screen/pixels/Canvas.h"
#include "platform/screen/pixels/PixelFont.h"
#include "platform/screen/pixels/PngFile.h"

using namespace vnr::pixels;

namespace {

// The comparisons are exact and this colour has four different bytes, so a pixel with its channels
// swapped would not count as ink.
constexpr Colour kInk = 0xFF123456;
constexpr Colour kPaper = 0xFFFFFFFF;

// Right and bottom are exclusive, as in a Win32 RECT, and an empty area gives 0.
int CountInk(const Canvas& canvas, const RECT& area) {
    int count = 0;
    for (LONG y = area.top; y < area.bottom; ++y) {
        for (LONG x = area.left; x < area.right; ++x) {
            count += canvas.At(x, y) == kInk;
        }
    }
    return count;
}

}  // namespace

TEST(PixelFont, EveryPrintableCharacterHasAGlyphOfItsOwn) {
    // Two characters drawn alike would be a slip in the font's table.
    std::set<GlyphRows> seen;
    // The 94 characters from 0x21 to 0x7E. The blank is left out since it has no pixels, and 0x7F
    // since its glyph is the box itself.
    for (char16_t c = u'!'; c <= u'~'; ++c) {
        const GlyphRows& glyph = GlyphFor(c).rows;
        EXPECT_NE(glyph, GlyphFor(u' ').rows) << "character " << static_cast<char>(c) << " is blank";
        EXPECT_NE(glyph, GlyphFor(u'\x7F').rows) << "character " << static_cast<char>(c) << " is the box";
        EXPECT_TRUE(seen.insert(glyph).second) << "character " << static_cast<char>(c) << " repeats a glyph";
        for (std::uint8_t row : glyph) {
            // A row keeps its five columns in the low five bits, with bit 4 the leftmost, so 0x20
            // would be a sixth column.
            EXPECT_EQ(row & ~0x1Fu, 0u)
                << "character " << static_cast<char>(c) << " is wider than five pixels";
        }
    }
    for (std::uint8_t row : GlyphFor(u' ').rows) {
        EXPECT_EQ(row, 0);
    }
}

TEST(PixelFont, OnlyDescendingLettersReachBelowTheBaseline) {
    const std::u16string descending = u"gjpqy,;_|";
    for (char16_t c = u'!'; c <= u'~'; ++c) {
        const GlyphRows& glyph = GlyphFor(c).rows;
        // Rows 7 and 8 lie under the baseline. The check works both ways: a listed character must
        // reach there and an unlisted one must not.
        const bool below = glyph[7] != 0 || glyph[8] != 0;
        EXPECT_EQ(below, descending.find(c) != std::u16string::npos) << "character " << static_cast<char>(c);
    }
}

TEST(PixelFont, CharactersWithoutAGlyphShowTheBox) {
    for (char16_t c : {u'\x01', u'\t', u'\x7F', u'\xE9', u'\x20AC', u'\xFFFD'}) {
        EXPECT_EQ(GlyphFor(c).rows, GlyphFor(u'\x7F').rows) << static_cast<int>(c);
    }
}

TEST(PixelFont, CharactersAreAsWideAsTheirPixelsAndOneApart) {
    struct Case {
        char16_t c;
        int advance;
    };
    // An advance takes in the one empty column after the ink, so a five-column W moves on by 6.
    // The blank has no ink and moves on by 3.
    const Case cases[] = {{u'i', 2}, {u'l', 2}, {u'.', 2}, {u't', 4},
                          {u'r', 5}, {u'W', 6}, {u'm', 6}, {u' ', 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(Advance(c.c), c.advance) << static_cast<char>(c.c);
    }
    for (char16_t c = u'!'; c <= u'~'; ++c) {
        const Glyph& glyph = GlyphFor(c);
        // The columns outside [left, left + width) are empty, the edge columns are not.
        unsigned used = 0;
        for (std::uint8_t row : glyph.rows) {
            used |= row;
        }
        // A mask of the glyph's columns. With left 1 and width 3 it is 0b111 shifted by 5 - 1 - 3
        // = 1, or 0b01110, and the edge bits tested below are 3 and 1. Checking both edges keeps
        // width from being stated too large.
        const unsigned inside = ((1u << glyph.width) - 1) << (5 - glyph.left - glyph.width);
        EXPECT_EQ(used & ~inside, 0u) << static_cast<char>(c);
        EXPECT_NE(used & (1u << (4 - glyph.left)), 0u) << static_cast<char>(c);
        EXPECT_NE(used & (1u << (5 - glyph.left - glyph.width)), 0u) << static_cast<char>(c);
    }
    // The sum, 22, includes the gap after the colon. The label check below takes its last gap off,
    // as it holds no ink.
    EXPECT_EQ(TextWidth(u"Title:"), 6 + 2 + 4 + 2 + 6 + 2);
    // A label the card program lays out for the device's font fits its box
    // ("Card Name:" in 39 dialog units, 58 pixels).
    EXPECT_LE(TextWidth(u"Card Name:") - 1, 58);
}

TEST(Canvas, TextAdvancesByItsWidthAndStaysInItsClip) {
    Canvas canvas(100, 40, kPaper);
    const RECT all{0, 0, 100, 40};
    const int end = canvas.Text(10, 5, u"Hello", kInk, all);
    EXPECT_EQ(end, 10 + Canvas::TextWidth(u"Hello"));
    const RECT cells{10, 5, end, 5 + kCellHeight};
    EXPECT_GT(CountInk(canvas, cells), 0);
    EXPECT_EQ(CountInk(canvas, all), CountInk(canvas, cells));

    Canvas clipped(100, 40, kPaper);
    const RECT clip{10, 5, 22, 5 + kCellHeight};
    clipped.Text(10, 5, u"Hello", kInk, clip);
    // The clip ends 12 pixels into the line. The ink must stay inside it and be as much as the
    // unclipped drawing has there.
    EXPECT_EQ(CountInk(clipped, all), CountInk(clipped, clip));
    EXPECT_EQ(CountInk(clipped, all), CountInk(canvas, clip));
}

TEST(Canvas, AnUnderlineMarksOnlyItsCharacter) {
    Canvas plain(60, 20, kPaper), marked(60, 20, kPaper);
    const RECT all{0, 0, 60, 20};
    plain.Text(0, 0, u"abc", kInk, all);
    marked.Text(0, 0, u"abc", kInk, all, 1);
    // The last argument above is an index, so 1 marks the b. The line spans the glyph's width and
    // not the gap after it, one row high.
    const int from = Advance(u'a'), to = from + GlyphFor(u'b').width;
    for (int x = 0; x < 60; ++x) {
        for (int y = 0; y < 20; ++y) {
            const bool differs = plain.At(x, y) != marked.At(x, y);
            EXPECT_EQ(differs, x >= from && x < to && y == kBaseline + 2) << x << "," << y;
        }
    }
}

TEST(Canvas, FillFrameAndBlitKeepToTheirRectangles) {
    Canvas canvas(20, 20, kPaper);
    canvas.Fill(RECT{-5, -5, 3, 3}, kInk);
    EXPECT_EQ(CountInk(canvas, RECT{0, 0, 20, 20}), 9);
    canvas.Frame(RECT{5, 5, 10, 9}, kInk);
    // The 5 by 4 outline is one pixel thick: two rows of 5, and the 2 rows between them with a
    // pixel at either end.
    EXPECT_EQ(CountInk(canvas, RECT{5, 5, 10, 9}), 5 * 2 + 2 * 2);
    EXPECT_EQ(canvas.At(7, 7), kPaper);

    vnr::res::Bitmap bitmap;
    bitmap.width = 3;
    bitmap.height = 2;
    // Row by row from the top. The left column, ink above green, is outside the source rectangle
    // and must not show. The alpha 0 pixel, if copied as it is, would read 0x00FFFFFF and differ
    // from the paper.
    bitmap.argb = {kInk, 0x00FFFFFF, 0xFFFF0000, 0xFF00FF00, kInk, kInk};
    Canvas target(10, 10, kPaper);
    // Only the right two columns, and the red pixel left out as transparent.
    target.Blit(bitmap, RECT{1, 0, 3, 2}, 4, 4, RECT{0, 0, 10, 10}, Colour{0xFFFF0000});
    EXPECT_EQ(target.At(4, 4), kPaper);  // alpha 0
    EXPECT_EQ(target.At(5, 4), kPaper);  // the transparent colour
    EXPECT_EQ(target.At(4, 5), kInk);
    EXPECT_EQ(target.At(5, 5), kInk);
    EXPECT_EQ(target.At(3, 5), kPaper);
    EXPECT_EQ(target.At(6, 5), kPaper);
}

TEST(PngFile, ARoundTripKeepsEveryPixel) {
    Canvas canvas(37, 11, kPaper);
    for (int x = 0; x < 37; ++x) {
        // The factor gives each channel its own slope without a carry into the next: at x = 36
        // they reach 252, 180 and 108.
        canvas.Set(x, x % 11, 0xFF000000u | static_cast<Colour>(x * 0x070503), RECT{0, 0, 37, 11});
    }
    const auto file =
        std::filesystem::temp_directory_path() / ("vnr-pixels-" + std::to_string(::getpid()) + ".png");
    std::string error;
    ASSERT_TRUE(WritePng(canvas, file, &error)) << error;
    const auto read = ReadPng(file, &error);
    std::filesystem::remove(file);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->Width(), 37);
    ASSERT_EQ(read->Height(), 11);
    EXPECT_EQ(read->Pixels(), canvas.Pixels());
}

TEST(PngFile, AFileThatCannotBeWrittenIsReported) {
    Canvas canvas(4, 4, kPaper);
    std::string error;
    EXPECT_FALSE(WritePng(canvas, "/nonexistent-folder/x.png", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ReadPng("/nonexistent-folder/x.png", &error));
}
