// Arabic and Hebrew on the screen: each line laid out by the bidi algorithm
// and shaped by HarfBuzz. The glyphs drawn are checked against what ICU and
// HarfBuzz themselves give for the same text (order and count), and the
// screen's pixels against those glyphs.
#include <gtest/gtest.h>
#include <hb.h>
#include <unicode/ubidi.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ProgramDialog.h"
#include "platform/screen/ScreenModel.h"
#include "platform/screen/pixels/Canvas.h"
#include "platform/screen/pixels/PngFile.h"
#include "platform/screen/pixels/ScreenPainter.h"
#include "platform/screen/pixels/TextLayout.h"
#include "platform/screen/pixels/UnicodeFont.h"
#include "platform/window/WinConst.h"
#include "platform/window/Window.h"
#include "res/resource.h"

using namespace vnr::pixels;

namespace {

// What the libraries give on their own: the line's visual runs by ubidi, the
// characters beyond ASCII of each run shaped by HarfBuzz over DejaVu Sans in
// the run's direction, the glyph ids from the left of the line.
std::vector<unsigned> ReferenceGlyphs(const std::u16string& text) {
    const std::string dejaVu = UnicodeFontFiles().at(0).string();
    hb_blob_t* blob = hb_blob_create_from_file(dejaVu.c_str());
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_open();
    ubidi_setPara(bidi, text.data(), static_cast<int32_t>(text.size()), UBIDI_DEFAULT_LTR, nullptr, &status);
    const int32_t runs = ubidi_countRuns(bidi, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    std::vector<unsigned> glyphs;
    for (int32_t r = 0; r < runs; ++r) {
        int32_t start = 0, length = 0;
        const bool rtl = ubidi_getVisualRun(bidi, r, &start, &length) == UBIDI_RTL;
        // The stretches of the run beyond ASCII, in logical order.
        std::vector<std::pair<int32_t, int32_t>> stretches;
        for (int32_t i = start; i < start + length; ++i) {
            if (text[static_cast<std::size_t>(i)] < 0x80) continue;
            if (!stretches.empty() && stretches.back().second == i) {
                ++stretches.back().second;
            } else {
                stretches.emplace_back(i, i + 1);
            }
        }
        if (rtl) std::reverse(stretches.begin(), stretches.end());
        for (auto [from, to] : stretches) {
            hb_buffer_t* buffer = hb_buffer_create();
            hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()),
                                static_cast<int>(text.size()), static_cast<unsigned>(from), to - from);
            hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font, buffer, nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
            for (unsigned g = 0; g < count; ++g) glyphs.push_back(info[g].codepoint);
            hb_buffer_destroy(buffer);
        }
    }
    ubidi_close(bidi);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return glyphs;
}

// The glyph ids that the font's character map gives each character alone.
std::vector<unsigned> NominalGlyphs(const std::u16string& text) {
    hb_blob_t* blob = hb_blob_create_from_file(UnicodeFontFiles().at(0).string().c_str());
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    std::vector<unsigned> glyphs;
    for (char16_t c : text) {
        hb_codepoint_t glyph = 0;
        hb_font_get_nominal_glyph(font, c, &glyph);
        glyphs.push_back(glyph);
    }
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return glyphs;
}

std::vector<unsigned> DrawnIds(const std::vector<ShapedGlyphDrawn>& drawn) {
    std::vector<unsigned> ids;
    for (const ShapedGlyphDrawn& glyph : drawn) {
        EXPECT_EQ(glyph.face, 0) << "Arabic and Hebrew come from DejaVu Sans";
        ids.push_back(glyph.index);
    }
    return ids;
}

struct LineCase {
    const char* what;
    std::u16string text;
};

const LineCase kLines[] = {
    {"Arabic", u"مرحبا"},
    {"Hebrew", u"שלום"},
    {"Arabic after Latin", u"Hi مرحبا!"},
    {"Hebrew and Latin words", u"שלום עולם, world"},
    {"two Arabic words", u"مرحبا بكم"},
    {"a lam-alef ligature", u"سلام"},
    {"Arabic with a digit", u"شارع 12"},
};

TEST(TextLayout, GlyphsAreThoseTheBidiAlgorithmAndTheShaperGiveInTheirOrder) {
    for (const LineCase& c : kLines) {
        const TextLayout layout = LayOutLine(c.text);
        std::vector<unsigned> ids;
        int x = -1;
        for (const PlacedGlyph& glyph : layout.glyphs) {
            EXPECT_GE(glyph.x, x) << c.what << ": glyphs go from the left";
            x = glyph.x;
            if (glyph.source == GlyphSource::Unicode) ids.push_back(glyph.index);
            EXPECT_NE(glyph.source, GlyphSource::Replacement) << c.what;
        }
        EXPECT_EQ(ids, ReferenceGlyphs(c.text)) << c.what;
        EXPECT_EQ(layout.spans.size(), c.text.size()) << c.what;
    }
}

TEST(TextLayout, ArabicReadsRightToLeftWithItsLettersJoined) {
    const std::u16string word = u"مرحبا";
    const TextLayout layout = LayOutLine(word);
    // The logical first letter stands rightmost, each next one to its left.
    for (std::size_t i = 1; i < word.size(); ++i) {
        EXPECT_LT(layout.spans[i].right, layout.spans[i - 1].right) << "letter " << i;
        EXPECT_TRUE(layout.spans[i].rightToLeft);
    }
    // Joined: meem, hah and beh take their connected forms, not the ones the
    // character map gives each alone.
    const std::vector<unsigned> alone = NominalGlyphs(word);
    int joined = 0;
    for (const PlacedGlyph& glyph : layout.glyphs) {
        joined += glyph.index != alone[glyph.cluster];
    }
    EXPECT_GE(joined, 3);
    // The caret before the first letter stands at the word's right, after
    // the last at its left.
    EXPECT_EQ(layout.CaretX(0), layout.width);
    EXPECT_EQ(layout.CaretX(word.size()), 0);
}

TEST(TextLayout, BracketsTurnRoundInARightToLeftRunAndLatinStaysLeftToRight) {
    const TextLayout layout = LayOutLine(u"שלום (abc)");
    std::u32string builtIn;
    for (const PlacedGlyph& glyph : layout.glyphs) {
        if (glyph.source == GlyphSource::BuiltIn) builtIn += glyph.codePoint;
    }
    // A right-to-left paragraph: "(abc)" stands left of the Hebrew, as read.
    EXPECT_EQ(builtIn, U"(abc) ");
    EXPECT_EQ(LayOutLine(u"abc").width, Canvas::TextWidth(u"abc"));
}

class ScriptsOnScreen : public ::testing::Test {
protected:
    void TearDown() override {
        for (HWND h : m_windows) {
            if (IsWindow(h)) DestroyWindow(h);
        }
    }
    HWND Open(int id) {
        HWND dialog = vnr::test::OpenProgramDialog(id);
        m_windows.push_back(dialog);
        return dialog;
    }
    // Each glyph's ink is on the screen where the record says it was drawn.
    static void ExpectInkOf(const Canvas& screen, const std::vector<ShapedGlyphDrawn>& drawn, Colour ink) {
        for (const ShapedGlyphDrawn& g : drawn) {
            const UnicodeGlyph* bitmap = UnicodeGlyphAt(g.face, g.index);
            ASSERT_NE(bitmap, nullptr);
            const int top = g.y + kUnicodeBaseline - bitmap->top;
            for (int row = 0; row < bitmap->rows; ++row) {
                for (int column = 0; column < bitmap->width; ++column) {
                    if (bitmap->coverage[static_cast<std::size_t>(row * bitmap->width + column)] == 0)
                        continue;
                    EXPECT_EQ(screen.At(g.x + bitmap->left + column, top + row), ink)
                        << "glyph " << g.index << " at " << g.x << "," << g.y;
                }
            }
        }
    }
    static void Save(const Canvas& screen, const char* name) {
        std::string error;
        EXPECT_TRUE(WritePng(screen, std::filesystem::path(::testing::TempDir()) / name, &error)) << error;
    }
    std::vector<HWND> m_windows;
};

TEST_F(ScriptsOnScreen, HebrewAndArabicOnTheCardFaceAreDrawnAsTheShaperGivesThem) {
    HWND card = Open(IDD_CARD);
    ASSERT_NE(card, nullptr);
    const std::u16string hebrew = u"שלום עולם";
    const std::u16string arabic = u"شركة مرحبا";
    SetDlgItemTextW(card, IDC_POSITION, (u"Position: " + hebrew).c_str());
    SetDlgItemTextW(card, IDC_COMPANY, (u"Company: " + arabic).c_str());
    const Canvas screen = PaintScreen(vnr::screen::Capture());
    Save(screen, "card-hebrew-arabic.png");
    // The lines are painted from the top: Position, then Company.
    std::vector<unsigned> expected = ReferenceGlyphs(u"Position: " + hebrew);
    const std::size_t hebrewGlyphs = expected.size();
    const std::vector<unsigned> company = ReferenceGlyphs(u"Company: " + arabic);
    expected.insert(expected.end(), company.begin(), company.end());
    EXPECT_EQ(DrawnIds(screen.Glyphs().shaped), expected);
    ExpectInkOf(screen, screen.Glyphs().shaped, kBlack);
    // Read right to left: the first Hebrew letter drawn (leftmost) is the
    // last typed, the last drawn the first.
    ASSERT_EQ(hebrewGlyphs, hebrew.size() - 1) << "a glyph a letter; the blank is the built-in font's";
    ASSERT_GE(screen.Glyphs().shaped.size(), hebrewGlyphs);
    EXPECT_EQ(screen.Glyphs().shaped.front().index, NominalGlyphs(hebrew).back());
    EXPECT_EQ(screen.Glyphs().shaped[hebrewGlyphs - 1].index, NominalGlyphs(hebrew).front());
}

TEST_F(ScriptsOnScreen, ArabicAndHebrewInAnEditBoxReadRightToLeftWithTheCaretAtTheLeftAfterTheLastLetter) {
    for (const std::u16string& word : {std::u16string(u"مرحبا"), std::u16string(u"שלום")}) {
        TearDown();
        m_windows.clear();
        HWND editor = Open(IDD_FIELD);
        ASSERT_NE(editor, nullptr);
        HWND edit = GetDlgItem(editor, IDC_FIELD_VALUE);
        const std::u16string& arabic = word;
        const int length = static_cast<int>(word.size());
        SetWindowTextW(edit, arabic.c_str());
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, length, length);
        const Canvas atEnd = PaintScreen(vnr::screen::Capture());
        Save(atEnd, length == 5 ? "edit-arabic.png" : "edit-hebrew.png");
        std::vector<ShapedGlyphDrawn> inBox;
        RECT r{};
        GetWindowRect(edit, &r);
        for (const ShapedGlyphDrawn& g : atEnd.Glyphs().shaped) {
            if (g.y >= r.top && g.y < r.bottom) inBox.push_back(g);
        }
        EXPECT_EQ(DrawnIds(inBox), ReferenceGlyphs(arabic));
        ExpectInkOf(atEnd, inBox, kBlack);

        // The caret after the last letter typed is at the word's left; before
        // the first, at its right. The pictures differ only by the carets.
        SendMessageW(edit, EM_SETSEL, 0, 0);
        const Canvas atStart = PaintScreen(vnr::screen::Capture());
        std::vector<int> endCaret, startCaret;
        for (int x = r.left; x < r.right; ++x) {
            bool inEnd = false, inStart = false;
            for (int y = r.top + 1; y < r.bottom - 1; ++y) {
                inEnd |= atEnd.At(x, y) == kBlack && atStart.At(x, y) != kBlack;
                inStart |= atStart.At(x, y) == kBlack && atEnd.At(x, y) != kBlack;
            }
            if (inEnd) endCaret.push_back(x);
            if (inStart) startCaret.push_back(x);
        }
        const int width = LayOutLine(arabic).width;
        EXPECT_EQ(endCaret, std::vector<int>{r.left + 3 - 1});
        EXPECT_EQ(startCaret, std::vector<int>{r.left + 3 + width - 1});
    }
}

}  // namespace
