// Text in any script on the screen: which glyph draws each character, how
// wide it is, and that the card's texts draw no replacement box on a card
// line or in an edit box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramDialog.h"
#include "platform/base/Utf.h"
#include "platform/screen/ScreenModel.h"
#include "platform/screen/pixels/Canvas.h"
#include "platform/screen/pixels/PixelFont.h"
#include "platform/screen/pixels/ScreenPainter.h"
#include "platform/screen/pixels/TextLayout.h"
#include "platform/window/DialogManager.h"
#include "platform/window/Resources.h"
#include "platform/window/Window.h"
#include "res/resource.h"

using namespace vnr::pixels;

namespace {

// One row of the table below. The two vectors run in step, one entry for each glyph in the order
// laid out, and are compared whole, so a missing or extra glyph fails the row as surely as a wrong
// one.
struct PieceCase {
    const char* what;
    std::u16string text;
    std::vector<char32_t> codePoints;
    std::vector<GlyphSource> sources;
};

TEST(TextLayout, EachCharacterTakesTheGlyphOfTheFontThatHasIt) {
    using enum GlyphSource;
    // The half pair is written as two adjacent literals because a \x escape takes every hex digit
    // after it, and the letter a would become part of the number.
    const PieceCase cases[] = {
        {"ASCII", u"Ab", {U'A', U'b'}, {BuiltIn, BuiltIn}},
        {"accented Latin", u"Zoë", {U'Z', U'o', U'ë'}, {BuiltIn, BuiltIn, Unicode}},
        {"a capital with a ring", u"Å", {U'Å'}, {Unicode}},
        {"CJK", u"株式", {U'株', U'式'}, {Unicode, Unicode}},
        {"an emoji, a surrogate pair joined", u"\U0001F600", {U'\U0001F600'}, {Unicode}},
        {"a combining acute", u"e\u0301", {U'e', U'\u0301'}, {BuiltIn, Unicode}},
        {"half a pair",
         u"\xD83D"
         u"a",
         {U'\xD83D', U'a'},
         {Replacement, BuiltIn}},
        {"a control character", u"\t", {U'\t'}, {Replacement}},
        {"a code point no font has", u"\U0010FFFD", {U'\U0010FFFD'}, {Replacement}},
    };
    for (const PieceCase& c : cases) {
        std::vector<char32_t> codePoints;
        std::vector<GlyphSource> sources;
        // Looping over a data member of the returned layout keeps the whole temporary alive until
        // the loop ends.
        for (const PlacedGlyph& glyph : LayOutLine(c.text).glyphs) {
            // A shaped glyph draws the characters from its cluster on.
            codePoints.push_back(glyph.source == GlyphSource::Unicode
                                     ? vnr::CodePointOf(c.text, glyph.cluster).code
                                     : glyph.codePoint);
            sources.push_back(glyph.source);
        }
        EXPECT_EQ(codePoints, c.codePoints) << c.what;
        EXPECT_EQ(sources, c.sources) << c.what;
    }
}

TEST(TextLayout, WideCharactersTakeTheirWidthAndCombiningMarksNone) {
    const TextLayout pair = LayOutLine(u"\U0001F600x");
    // Stops the test here on a wrong count, since the lines below index the second glyph.
    ASSERT_EQ(pair.glyphs.size(), 2u);
    // Clusters count UTF-16 units: the emoji fills units 0 and 1, so the x starts at 2.
    EXPECT_EQ(pair.glyphs[1].cluster, 2u) << "the next glyph draws what follows both units";
    // Spans have an entry for each unit, not each glyph, so both halves of the pair must end at
    // the same right edge.
    EXPECT_EQ(pair.spans[0].right, pair.spans[1].right) << "both units are one character";

    const int latin = LayOutLine(u"ë").width;
    const int cjk = LayOutLine(u"株").width;
    EXPECT_GE(latin, 4);
    EXPECT_LE(latin, 8);
    EXPECT_GE(cjk, 12) << "a wide character is about two narrow ones";
    // Copied out because the layout is gone at the end of this statement; the glyph it points to
    // is still read below.
    const PlacedGlyph emoji = LayOutLine(u"\U0001F600").glyphs.at(0);
    ASSERT_NE(emoji.glyph, nullptr);
    EXPECT_EQ(emoji.advance, emoji.glyph->advance) << "it takes its glyph's width";
    EXPECT_GT(emoji.advance, latin);
    EXPECT_EQ(LayOutLine(u"\u0301").width, 0);
    EXPECT_EQ(Canvas::TextWidth(u"e\u0301"), Canvas::TextWidth(u"e"));
    // Widths simply add up: four wide characters of equal width, then the Latin rest measured by
    // itself.
    EXPECT_EQ(Canvas::TextWidth(u"株式会社 Acme"), 4 * cjk + Canvas::TextWidth(u" Acme"));
    // The unqualified TextWidth is the one in vnr::pixels, not the canvas's own.
    EXPECT_EQ(Canvas::TextWidth(u"Title:"), TextWidth(u"Title:")) << "ASCII keeps the built-in widths";
}

TEST(Canvas, AnAccentAndACombiningMarkDrawAboveTheirLetters) {
    const RECT all{0, 0, 40, 13};
    Canvas plain(40, 13, kWhite), composed(40, 13, kWhite), combined(40, 13, kWhite);
    plain.Text(2, 0, u"e", kBlack, all);
    composed.Text(2, 0, u"é", kBlack, all);
    combined.Text(2, 0, u"e\u0301", kBlack, all);
    int plainInk = 0, composedInk = 0, combinedInk = 0, inkAboveE = 0;
    for (int y = 0; y < 13; ++y) {
        for (int x = 0; x < 40; ++x) {
            plainInk += plain.At(x, y) == kBlack;
            composedInk += composed.At(x, y) == kBlack;
            combinedInk += combined.At(x, y) == kBlack;
            // Counts only the columns the e advances over, from x = 2, and the rows down to the
            // second one of the glyph area, so ink that the mark drew to the side does not count.
            if (y < kGlyphTop + 2 && x >= 2 && x < 2 + Advance(u'e')) {
                inkAboveE += combined.At(x, y) == kBlack;
            }
        }
    }
    EXPECT_GT(composedInk, 0);
    EXPECT_GT(combinedInk, plainInk) << "the mark adds ink";
    EXPECT_GT(inkAboveE, 0) << "over the e, above its top";
    // A replacement box would add ink too, so the counts above prove a mark only together with
    // this.
    EXPECT_TRUE(combined.Glyphs().replaced.empty());
}

// The card's texts in every script the owner may type.
struct ScriptCase {
    const char* what;
    std::u16string text;
    // Whether the text needs at least one glyph from outside the built-in font; it picks the
    // expected counts.
    bool beyondAscii;
};

const ScriptCase kTexts[] = {
    {"ASCII", u"Ann Smith", false},
    {"accented Latin", u"Zoë Ångström", true},
    {"CJK and Latin", u"株式会社 Acme", true},
    {"an emoji", u"Chief \U0001F600 Officer", true},
    {"e with a combining acute", u"Cafe\u0301", true},
};

class UnicodeScreen : public ::testing::Test {
protected:
    // Also called by a test between rows. It leaves the list as it is, so such a caller must clear
    // it.
    void TearDown() override {
        for (HWND h : m_windows) {
            // Open lists a handle before the test has checked it, so a null one can be here, as
            // can a window already destroyed.
            if (IsWindow(h)) {
                DestroyWindow(h);
            }
        }
    }
    HWND Open(int id) {
        HWND dialog = vnr::test::OpenProgramDialog(id);
        m_windows.push_back(dialog);
        return dialog;
    }
    std::vector<HWND> m_windows;
};

TEST_F(UnicodeScreen, NoTextOfTheTableDrawsTheReplacementBoxOnACardLineOrInAnEditBox) {
    for (const ScriptCase& c : kTexts) {
        // Each row starts with no windows of the row before, whose text would otherwise still be
        // on the screen and in the glyph counts.
        TearDown();
        m_windows.clear();
        HWND card = Open(IDD_CARD);
        ASSERT_NE(card, nullptr);
        SetDlgItemTextW(card, IDC_COMPANY, (u"Company: " + c.text).c_str());
        const Canvas line = PaintScreen(vnr::screen::Capture());
        EXPECT_TRUE(line.Glyphs().replaced.empty()) << c.what << " on a card line";
        // Holds both ways: an ASCII text must draw no Unicode glyph at all, and the others at
        // least one.
        EXPECT_EQ(line.Glyphs().unicode > 0, c.beyondAscii) << c.what << " on a card line";

        // Opened while the card is still up, so the second picture can hold the card's line as
        // well as the edit box; the comparison of counts below relies on that.
        HWND editor = Open(IDD_FIELD);
        ASSERT_NE(editor, nullptr);
        SetDlgItemTextW(editor, IDC_FIELD_VALUE, c.text.c_str());
        const Canvas box = PaintScreen(vnr::screen::Capture());
        EXPECT_TRUE(box.Glyphs().replaced.empty()) << c.what << " in an edit box";
        if (c.beyondAscii) {
            EXPECT_GT(box.Glyphs().unicode, line.Glyphs().unicode)
                << c.what << ": the edit box adds its own glyphs";
        } else {
            EXPECT_EQ(box.Glyphs().unicode, 0) << c.what;
        }
    }
}

TEST_F(UnicodeScreen, AnEditBoxShowsTheCaretAfterAWideCharacterAndItsPair) {
    HWND editor = Open(IDD_FIELD);
    ASSERT_NE(editor, nullptr);
    HWND edit = GetDlgItem(editor, IDC_FIELD_VALUE);
    // Three units in all: the first character is unit 0 and the pair is units 1 and 2, so position
    // 3 is the end and 1 lies between the characters.
    SetWindowTextW(edit, u"株\U0001F600");
    SetFocus(edit);
    // The caret after the pair, and then between the two characters.
    SendMessageW(edit, EM_SETSEL, 3, 3);
    const Canvas atEnd = PaintScreen(vnr::screen::Capture());
    SendMessageW(edit, EM_SETSEL, 1, 1);
    const Canvas between = PaintScreen(vnr::screen::Capture());
    RECT r{};
    // Screen coordinates, which the pictures share because they show the whole screen.
    GetWindowRect(edit, &r);
    const int cjk = LayOutLine(u"株").width;
    const int pair = LayOutLine(u"\U0001F600").width;
    // The same text, so the columns where one picture is black and the other
    // is not are the carets.
    auto caretColumns = [&](const Canvas& with, const Canvas& without) {
        std::vector<int> columns;
        for (int x = r.left; x < r.right; ++x) {
            for (int y = r.top; y < r.bottom; ++y) {
                if (with.At(x, y) == kBlack && without.At(x, y) != kBlack) {
                    columns.push_back(x);
                    // One differing pixel is enough, so a tall caret gives its column once.
                    break;
                }
            }
        }
        return columns;
    };
    // The text starts 3 pixels inside the box and the caret stands on the last column before the
    // boundary: with a width of 12 that is 3 + 12 - 1 = 14 from the left edge. The list has one
    // element, so a caret two pixels wide fails too.
    EXPECT_EQ(caretColumns(between, atEnd), std::vector<int>{r.left + 3 + cjk - 1});
    // The pair's full width is added once, as for a single character; a caret placed by units
    // would land elsewhere.
    EXPECT_EQ(caretColumns(atEnd, between), std::vector<int>{r.left + 3 + cjk + pair - 1});
    EXPECT_TRUE(atEnd.Glyphs().replaced.empty());
}

}  // namespace
