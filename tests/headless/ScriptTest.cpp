// The script's lines and the dump's strings.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/screen/headless/DumpJson.h"
#include "platform/screen/headless/Script.h"

namespace vnr::test {
namespace {

using screen::headless::Command;
using screen::headless::LineReader;

// A line may be cut at a chunk boundary, even between its text and its "\r\n", and still comes out
// as one line. Text without a line feed stays pending until more bytes or MarkEnd complete it.
TEST(ScriptLines, LinesArriveWholeWhateverTheChunks) {
    LineReader reader;
    reader.Feed("tap 1");
    EXPECT_FALSE(reader.Next()) << "half a line waits";
    reader.Feed("\r\ntype x\n\nla");
    auto first = reader.Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, "tap 1") << "a carriage return before the line feed is dropped";
    EXPECT_EQ(first->number, 1);
    EXPECT_EQ(reader.Next()->text, "type x");
    // The third line is the empty one between the two line feeds. It is handed out and counted, so
    // the numbers stay those of the script as written.
    EXPECT_EQ(reader.Next()->number, 3);
    EXPECT_FALSE(reader.Next());
    reader.Feed("st");
    reader.MarkEnd();
    auto last = reader.Next();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text, "last") << "a last line without its line feed";
    EXPECT_EQ(last->number, 4);
    EXPECT_FALSE(reader.Next());
}

// The reader must keep its memory bounded even when a line never seems to end. Such a line still
// takes its place and number in the sequence, so what follows it is read as usual.
TEST(ScriptLines, ALineLongerThanTheCapIsDroppedAsItComesAndMarked) {
    using screen::headless::kMaxScriptLineBytes;
    LineReader reader;
    reader.Feed("dump\ntype ");
    const std::string chunk(4096, 'x');
    std::size_t mostHeld = 0;
    // The fill is three times the cap and is checked after each chunk, so a reader that only
    // trimmed the line at its end would be caught here.
    for (std::size_t fed = 0; fed < 3 * kMaxScriptLineBytes; fed += chunk.size()) {
        reader.Feed(chunk);
        mostHeld = std::max(mostHeld, reader.Held());
    }
    // Held also counts finished lines not yet taken: the four bytes of "dump" are still waiting
    // while the long line grows to at most the cap.
    EXPECT_LE(mostHeld, kMaxScriptLineBytes + std::string("dump").size()) << "the rest is not kept";
    EXPECT_EQ(reader.Next()->text, "dump");
    EXPECT_FALSE(reader.Next()) << "the long line has not ended yet";
    // The long line ends only with this line feed. Until then Next gives nothing, since a cut line
    // is reported once, when its end is known.
    reader.Feed("xx\r\nkey Tab\n");
    auto cut = reader.Next();
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->tooLong);
    EXPECT_EQ(cut->number, 2);
    EXPECT_TRUE(cut->text.empty());
    auto next = reader.Next();
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->tooLong);
    EXPECT_EQ(next->text, "key Tab");
    EXPECT_EQ(next->number, 3);
    EXPECT_EQ(reader.Held(), 0u);
}

// Neither text has a line feed, so MarkEnd is what completes it, and the cap must hold on that
// path too. With extra 0 the whole text comes back; with extra 1 the line is marked and its text
// is empty.
TEST(ScriptLines, ALineOfExactlyTheCapIsWholeAndOneByteMoreIsNot) {
    using screen::headless::kMaxScriptLineBytes;
    for (std::size_t extra : {0, 1}) {
        LineReader reader;
        const std::string text(kMaxScriptLineBytes + extra, 'y');
        reader.Feed(text.substr(0, 1000));
        reader.Feed(text.substr(1000));
        EXPECT_FALSE(reader.HasLine());
        reader.MarkEnd();
        EXPECT_TRUE(reader.HasLine()) << "a last line without its line end";
        auto line = reader.Next();
        ASSERT_TRUE(line);
        EXPECT_EQ(line->tooLong, extra == 1) << extra;
        EXPECT_EQ(line->text.size(), extra == 1 ? 0 : kMaxScriptLineBytes) << extra;
        EXPECT_FALSE(reader.Next());
    }
}

// All the lines go in with one Feed and are taken one by one, so the order and the numbering must
// hold over a long backlog. Numbers start at 1, hence i + 1, and taking the last line leaves
// nothing held.
TEST(ScriptLines, ManyLinesFedAtOnceComeOutInOrder) {
    std::string script;
    for (int i = 0; i < 100000; ++i) {
        script += "tap " + std::to_string(i) + "\n";
    }
    LineReader reader;
    reader.Feed(script);
    EXPECT_TRUE(reader.HasLine());
    for (int i = 0; i < 100000; ++i) {
        auto line = reader.Next();
        ASSERT_TRUE(line);
        ASSERT_EQ(line->text, "tap " + std::to_string(i));
        ASSERT_EQ(line->number, i + 1);
    }
    EXPECT_FALSE(reader.Next());
    EXPECT_EQ(reader.Held(), 0u);
}

// hasArgument is apart from argument because "dump" and "type " both give an empty argument, yet
// only the second has one.
struct SplitCase {
    const char* line;
    const char* verb;
    const char* argument;
    bool hasArgument;
};

// Spaces before the verb are skipped, but after it only one is taken as the separator. "type  two"
// therefore keeps its second space and gives " two", which lets a script type text that begins
// with a space.
TEST(ScriptLines, TheArgumentIsTheRestAfterOneSpace) {
    const SplitCase cases[] = {
        {"dump", "dump", "", false},         {"type hello world", "type", "hello world", true},
        {"type  two", "type", " two", true}, {"type ", "type", "", true},
        {"  tap IDOK", "tap", "IDOK", true},
    };
    for (const SplitCase& c : cases) {
        Command command = screen::headless::SplitCommand(c.line);
        EXPECT_EQ(command.verb, c.verb) << c.line;
        EXPECT_EQ(command.argument, c.argument) << c.line;
        EXPECT_EQ(command.hasArgument, c.hasArgument) << c.line;
    }
}

TEST(ScriptLines, CommentsAndBlankLinesAreSkipped) {
    for (const char* line : {"", "   ", "# a note", "  # indented"}) {
        EXPECT_TRUE(screen::headless::IsBlankOrComment(line)) << line;
    }
    // A # opens a comment only as the first character that is not a space. Later in a line it
    // belongs to the argument.
    EXPECT_FALSE(screen::headless::IsBlankOrComment("type # not a comment"));
}

// The whole text must be a number or a known name: "12x" is refused rather than read as 12.
TEST(ScriptLines, IdsAreNumbersOrBuiltInNames) {
    EXPECT_EQ(screen::headless::ParseId("1022"), 1022);
    EXPECT_EQ(screen::headless::ParseId("-1"), -1);
    EXPECT_EQ(screen::headless::ParseId("IDOK"), 1);
    EXPECT_EQ(screen::headless::ParseId("IDCANCEL"), 2);
    EXPECT_EQ(screen::headless::ParseId("IDYES"), 6);
    EXPECT_EQ(screen::headless::ParseId("IDNO"), 7);
    EXPECT_EQ(screen::headless::ParseId("12x"), std::nullopt);
    EXPECT_EQ(screen::headless::ParseId("IDC_ANYTHING"), std::nullopt) << "this binary registers no names";
}

// The upper end is 24 * 60 * 60 * 1000 = 86400000, which is still accepted, and one more is not.
// The value of twenty nines does not fit a long long and must be refused, not wrapped. Signs,
// spaces and units are refused as well.
TEST(ScriptLines, AWaitTakesDigitsFromZeroToADayAndNothingElse) {
    const struct {
        std::string_view text;
        std::optional<long long> ms;
    } cases[] = {
        {"0", 0},
        {"250", 250},
        {"86400000", 86400000},
        {"86400001", std::nullopt},
        {"9223372036854775807", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
        {"5ms", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(screen::headless::ParseWaitMilliseconds(c.text), c.ms) << c.text;
    }
}

struct JsonCase {
    std::u16string_view text;
    const char* json;
};

// The control character 0x7f is escaped like those below 0x20, while other characters outside
// ASCII are written as UTF-8: U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
TEST(DumpStrings, ControlCharactersQuotesAndBackslashesAreEscaped) {
    const JsonCase cases[] = {
        {u"plain", R"("plain")"},
        {u"Street Addr: 1\n2", R"("Street Addr: 1\n2")"},
        {u"tab\there", R"("tab\there")"},
        {u"\"quoted\" \\ back", R"("\"quoted\" \\ back")"},
        {u"\x01\x1f\x7f", R"("\u0001\u001f\u007f")"},
        {u"caf\u00e9 \u20ac", "\"caf\xC3\xA9 \xE2\x82\xAC\""},
    };
    for (const JsonCase& c : cases) {
        EXPECT_EQ(screen::headless::JsonString(c.text), c.json) << c.json;
    }
}

}  // namespace
}  // namespace vnr::test
