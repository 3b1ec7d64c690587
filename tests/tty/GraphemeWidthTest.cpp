// Widths by grapheme cluster: the clusters ICU's break iterator finds and
// the cells the terminal gives each, and a canvas that keeps each cluster
// whole in its cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen/tty/DisplayWidth.h"
#include "platform/screen/tty/GraphemeWidth.h"
#include "platform/screen/tty/TtyCanvas.h"

namespace vnr::screen::tty {
namespace {

struct WidthCase {
    const char* what;
    std::u32string text;
    std::vector<int> widths;  // of each cluster, in order
    bool joined;              // whether the first cluster joins wide characters
};

const WidthCase kWidths[] = {
    {"ASCII", U"ab", {1, 1}, false},
    {"CJK", U"株式", {2, 2}, false},
    {"an emoji", U"\U0001F600", {2}, false},
    {"e and a combining acute", U"e\u0301x", {1, 1}, false},
    {"a letter with three marks", U"a\u0301\u0323\u0308", {1}, false},
    {"a flag", U"\U0001F1EB\U0001F1F7", {2}, false},
    {"two flags", U"\U0001F1EB\U0001F1F7\U0001F1EF\U0001F1F5", {2, 2}, false},
    {"a lone regional indicator", U"\U0001F1EBa", {1, 1}, false},
    {"a family of three joined", U"\U0001F468\u200D\U0001F469\u200D\U0001F467", {2}, true},
    {"a family of four joined", U"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", {2}, true},
    {"a rainbow flag: white flag, VS16, joiner, rainbow", U"\U0001F3F3\uFE0F\u200D\U0001F308", {1}, true},
    {"an emoji with a skin tone, drawn beside it", U"\U0001F44D\U0001F3FD", {4}, false},
    {"a heart with an emoji selector", U"\u2764\uFE0F", {1}, false},
    {"a Hangul syllable of jamo", U"\u1100\u1161\u11A8", {2}, false},
    {"letters a joiner does not join", U"a\u200Db", {1, 1}, false},
    {"a Devanagari conjunct, one cluster", U"\u0915\u094D\u0937", {2}, false},
};

TEST(GraphemeWidth, EachClusterTakesTheCellsTheTerminalGivesIt) {
    for (const WidthCase& c : kWidths) {
        std::vector<int> widths;
        std::u32string joinedUp;
        for (const Grapheme& g : GraphemesOf(c.text)) {
            widths.push_back(g.width);
            joinedUp += g.text;
        }
        EXPECT_EQ(widths, c.widths) << c.what;
        EXPECT_EQ(joinedUp, c.text) << c.what << ": the clusters hold the whole text";
        EXPECT_EQ(JoinsWideCharacters(GraphemesOf(c.text).front().text), c.joined) << c.what;
        int sum = 0;
        for (int w : c.widths) sum += w;
        EXPECT_EQ(TextWidth(c.text), sum) << c.what;
    }
}

TEST(GraphemeWidth, ACanvasKeepsEachClusterWholeInItsCells) {
    Canvas canvas(10, 1);
    const std::u32string family = U"\U0001F468\u200D\U0001F469\u200D\U0001F467";
    EXPECT_EQ(canvas.Put(0, 0, U"\U0001F1EB\U0001F1F7" + family + U"x", kPlain), 5);
    EXPECT_EQ(canvas.At(0, 0).glyph, U"\U0001F1EB\U0001F1F7");
    EXPECT_TRUE(canvas.At(1, 0).SecondHalf());
    EXPECT_EQ(canvas.At(2, 0).glyph, family);
    EXPECT_TRUE(canvas.At(3, 0).SecondHalf());
    EXPECT_EQ(canvas.At(4, 0).glyph, U"x");
    // Writing over the second cell of the family blanks all of it.
    canvas.Put(3, 0, U"y", kPlain);
    EXPECT_EQ(canvas.RowText(0), U"\U0001F1EB\U0001F1F7 yx     ");
    // A cluster that does not fit whole is left out.
    Canvas narrow(3, 1);
    EXPECT_EQ(narrow.Put(0, 0, U"a\U0001F44D\U0001F3FD", kPlain), 1);
    EXPECT_EQ(narrow.RowText(0), U"a  ");
}

TEST(GraphemeWidth, FittingAndWrappingCutBetweenClusters) {
    const std::u32string family = U"\U0001F468\u200D\U0001F469\u200D\U0001F467";
    EXPECT_EQ(FitToWidth(U"ab" + family + U"cd", 4), U"ab" + family);
    EXPECT_EQ(FitToWidth(U"ab" + family, 3, U'_'), U"ab_");
    const auto lines = LayOut(U"ab " + family + family + U" c", 4, true);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], U"ab");
    EXPECT_EQ(lines[1], family + family);
}

}  // namespace
}  // namespace vnr::screen::tty
