// Widths by grapheme cluster: the clusters ICU's break iterator finds and
// the cells the terminal gives each, and a canvas that keeps each cluster
// whole in its cells.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/screen/tty/ClusterProbe.h"
#include "platform/screen/tty/DisplayWidth.h"
#include "platform/screen/tty/GraphemeWidth.h"
#include "platform/screen/tty/TtyCanvas.h"

namespace vnr::screen::tty {
namespace {

// One row of the table below: a text and what its clusters should measure. The text may not be
// empty, as the test takes its first cluster without a check.
struct WidthCase {
    const char* what;
    std::u32string text;
    std::vector<int> widths;  // of each cluster, in order
    bool joined;              // whether curses counts the first cluster otherwise
};

// The widths hold for a terminal that draws joined emoji as one, a skin tone beside its emoji, and
// does not widen on the emoji selector: the family takes 2 cells, the thumb with a tone 2 + 2 = 4,
// the heart 1. No rules are passed in, so these rows count on the ones in force when the test
// runs.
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
        const std::u32string first = GraphemesOf(c.text).front().text;
        // Two truth values are compared, so a row marked false requires both widths to be equal,
        // and a row marked true fails if they ever agree.
        EXPECT_EQ(CursesWidth(first) != GraphemeWidth(first), c.joined) << c.what;
        int sum = 0;
        for (int w : c.widths) sum += w;
        EXPECT_EQ(TextWidth(c.text), sum) << c.what;
    }
}

// The same clusters in terminals that draw them otherwise.
TEST(GraphemeWidth, TheTerminalsOwnRulesGiveTheWidths) {
    struct RulesCase {
        const char* what;
        // In order: joined emoji are drawn as one, skin tones are joined to their emoji, the emoji
        // selector widens a narrow character.
        ClusterRules rules;
        std::u32string cluster;
        int width;
    };
    const std::u32string family = U"\U0001F468\u200D\U0001F469\u200D\U0001F467";
    // Three emoji of 2 cells each make 6 when the joiners do nothing and 2 when they join. Each
    // rule is tried both off and on.
    const RulesCase cases[] = {
        {"joined emoji, not joined", {false, false, false}, family, 6},
        {"joined emoji, joined", {true, false, false}, family, 2},
        {"a skin tone beside", {true, false, false}, U"\U0001F44D\U0001F3FD", 4},
        {"a skin tone joined", {true, true, false}, U"\U0001F44D\U0001F3FD", 2},
        {"the selector, not widening", {true, false, false}, U"\u2764\uFE0F", 1},
        {"the selector widening", {true, false, true}, U"\u2764\uFE0F", 2},
        {"the selector after a wide emoji", {true, false, true}, U"\U0001F600\uFE0F", 2},
        {"a flag whatever the rules", {false, true, true}, U"\U0001F1EB\U0001F1F7", 2},
    };
    for (const RulesCase& c : cases) {
        // The rules are state shared by the width functions, which take no rules themselves, so
        // they must be set before measuring.
        SetClusterRules(c.rules);
        EXPECT_EQ(GraphemeWidth(c.cluster), c.width) << c.what;
        // The letter must add exactly one cell, such as 6 + 1 = 7 for the family not joined.
        EXPECT_EQ(TextWidth(c.cluster + U"a"), c.width + 1) << c.what;
    }
    // The setting outlives this test, and the canvas test below needs a joined family to take 2
    // cells. The checks above do not leave the loop on failure, so this line is still reached.
    SetClusterRules(ClusterRules{});
}

TEST(GraphemeWidth, ACanvasKeepsEachClusterWholeInItsCells) {
    Canvas canvas(10, 1);
    const std::u32string family = U"\U0001F468\u200D\U0001F469\u200D\U0001F467";
    // Put returns the cells it filled: 2 for the flag, 2 for the family, 1 for the letter.
    EXPECT_EQ(canvas.Put(0, 0, U"\U0001F1EB\U0001F1F7" + family + U"x", kPlain), 5);
    EXPECT_EQ(canvas.At(0, 0).glyph, U"\U0001F1EB\U0001F1F7");
    // A wide cluster's whole text sits in its first cell; the next cell is only marked as its
    // second half.
    EXPECT_TRUE(canvas.At(1, 0).SecondHalf());
    EXPECT_EQ(canvas.At(2, 0).glyph, family);
    EXPECT_TRUE(canvas.At(3, 0).SecondHalf());
    EXPECT_EQ(canvas.At(4, 0).glyph, U"x");
    // Writing over the second cell of the family blanks all of it.
    canvas.Put(3, 0, U"y", kPlain);
    // Column 2 turns blank, y stands in column 3 and x stays in column 4. The flag's second cell
    // adds no character to the row's text.
    EXPECT_EQ(canvas.RowText(0), U"\U0001F1EB\U0001F1F7 yx     ");
    // A cluster that does not fit whole is left out.
    Canvas narrow(3, 1);
    // Two cells are left after the letter. The thumb alone would fit there, but with its tone it
    // needs 4, so neither part is drawn.
    EXPECT_EQ(narrow.Put(0, 0, U"a\U0001F44D\U0001F3FD", kPlain), 1);
    EXPECT_EQ(narrow.RowText(0), U"a  ");
}

TEST(GraphemeWidth, FittingAndWrappingCutBetweenClusters) {
    const std::u32string family = U"\U0001F468\u200D\U0001F469\u200D\U0001F467";
    EXPECT_EQ(FitToWidth(U"ab" + family + U"cd", 4), U"ab" + family);
    // The family needs 2 cells and only 1 is left, so the fill character takes it.
    EXPECT_EQ(FitToWidth(U"ab" + family, 3, U'_'), U"ab_");
    // The first family would end at cell 5 of 4, so the line breaks at the space, which is
    // dropped. Two families then fill the second line exactly.
    const auto lines = LayOut(U"ab " + family + family + U" c", 4, true);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], U"ab");
    EXPECT_EQ(lines[1], family + family);
}

// A terminal stand-in answers the probes, after a key typed ahead.
TEST(ClusterProbe, TheTerminalsAnswersGiveItsRules) {
    struct AnswerCase {
        const char* what;
        // Each report is ESC [ row ; column R, with columns counted from 1: column 3 means 2 cells
        // were drawn, column 5 means 4. They answer for the joined emoji, the skin tone and the
        // selector, in that order.
        std::string answers;  // cursor reports, as the terminal sends them
        bool joinsJoinedEmoji, joinsSkinTones, selectorWidens;
    };
    const AnswerCase cases[] = {
        {"as tmux draws", "\033[1;3R\033[1;5R\033[1;2R", true, false, false},
        {"joining everything", "\033[1;3R\033[1;3R\033[1;3R", true, true, true},
        {"joining nothing", "\033[1;5R\033[1;5R\033[1;2R", false, false, false},
    };
    for (const AnswerCase& c : cases) {
        int toProgram[2], fromProgram[2];
        ASSERT_EQ(::pipe(toProgram), 0);
        ASSERT_EQ(::pipe(fromProgram), 0);
        // The answers are in the pipe before the question is asked, so no second thread is needed.
        // A key on either side shows that typing is kept in order.
        const std::string sent = "x" + c.answers + "y";
        ASSERT_EQ(::write(toProgram[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
        std::string other;
        const auto rules = AskTerminal(toProgram[0], fromProgram[1], std::chrono::milliseconds(2000), &other);
        ASSERT_TRUE(rules.has_value()) << c.what;
        EXPECT_EQ(rules->joinsJoinedEmoji, c.joinsJoinedEmoji) << c.what;
        EXPECT_EQ(rules->joinsSkinTones, c.joinsSkinTones) << c.what;
        EXPECT_EQ(rules->selectorWidens, c.selectorWidens) << c.what;
        EXPECT_EQ(other, "xy") << c.what << ": the keys typed ahead are kept";
        char written[512];
        const ssize_t n = ::read(fromProgram[0], written, sizeof written);
        // A failed read gives -1, which is clamped to an empty string rather than cast to a huge
        // length. The sequence looked for is the request for the cursor's position.
        EXPECT_NE(std::string(written, static_cast<std::size_t>(std::max<ssize_t>(n, 0))).find("\033[6n"),
                  std::string::npos);
        for (int fd : {toProgram[0], toProgram[1], fromProgram[0], fromProgram[1]}) ::close(fd);
    }
}

TEST(ClusterProbe, ATerminalThatDoesNotAnswerLeavesTheRules) {
    int toProgram[2], fromProgram[2];
    ASSERT_EQ(::pipe(toProgram), 0);
    ASSERT_EQ(::pipe(fromProgram), 0);
    ASSERT_EQ(::write(toProgram[1], "\033[1;3R", 6), 6);
    std::string other;
    // The pipe's write end is still open, so the reader meets no end of file and it is the 50 ms
    // limit that ends the wait.
    EXPECT_FALSE(AskTerminal(toProgram[0], fromProgram[1], std::chrono::milliseconds(50), &other).has_value())
        << "one answer of three";
    for (int fd : {toProgram[0], toProgram[1], fromProgram[0], fromProgram[1]}) ::close(fd);
}

}  // namespace
}  // namespace vnr::screen::tty
