// The script's lines and the dump's strings.
#include <gtest/gtest.h>

#include "platform/screen/headless/DumpJson.h"
#include "platform/screen/headless/Script.h"

namespace vnr::test {
namespace {

using screen::headless::Command;
using screen::headless::LineReader;

// Checks the script reader and the dump's string quoting as plain functions, without starting a
// program. LineReader cuts fed chunks into numbered lines; the other helpers split a line into
// verb and argument, recognise comments, and parse ids and waits. Most of this is driven by small
// tables of input and expected result.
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
    EXPECT_EQ(reader.Next()->number, 3);
    EXPECT_FALSE(reader.Next());
    reader.Feed("st");
    // Until the end is marked, the reader has to treat "last" as half a line and hold it back.
    reader.MarkEnd();
    auto last = reader.Next();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text, "last") << "a last line without its line feed";
    EXPECT_EQ(last->number, 4);
    EXPECT_FALSE(reader.Next());
}

struct SplitCase {
    const char* line;
    const char* verb;
    const char* argument;
    // Tells "type " with an empty argument from "dump" with none at all.
    bool hasArgument;
};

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
    // A # opens a comment only as the first character after any leading spaces, so it can be part
    // of typed text.
    EXPECT_FALSE(screen::headless::IsBlankOrComment("type # not a comment"));
}

TEST(ScriptLines, IdsAreNumbersOrBuiltInNames) {
    EXPECT_EQ(screen::headless::ParseId("1022"), 1022);
    EXPECT_EQ(screen::headless::ParseId("-1"), -1);
    EXPECT_EQ(screen::headless::ParseId("IDOK"), 1);
    EXPECT_EQ(screen::headless::ParseId("IDCANCEL"), 2);
    EXPECT_EQ(screen::headless::ParseId("IDYES"), 6);
    EXPECT_EQ(screen::headless::ParseId("IDNO"), 7);
    // A number has to use up the whole text; 12x is not read as 12.
    EXPECT_EQ(screen::headless::ParseId("12x"), std::nullopt);
    EXPECT_EQ(screen::headless::ParseId("IDC_ANYTHING"), std::nullopt) << "this binary registers no names";
}

TEST(ScriptLines, AWaitTakesDigitsFromZeroToADayAndNothingElse) {
    // 86400000 is a day, 24 * 60 * 60 * 1000 milliseconds. The row of 19 digits is the largest
    // signed 64-bit value and the one of 20 digits does not fit at all, so it must be refused and
    // not wrap round into the range.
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

TEST(DumpStrings, ControlCharactersQuotesAndBackslashesAreEscaped) {
    // In the raw strings a backslash and the letter after it are two characters, just as the dump
    // prints them. 0x7f is escaped although JSON does not demand it, while letters beyond ASCII
    // come out as UTF-8 bytes.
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
