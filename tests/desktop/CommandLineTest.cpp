/*
 * Tests the splitting of a command line into arguments and the reverse joining. A table pins the
 * quoting rules for splitting one by one, and joining is then checked only by splitting its result
 * again. The exact form of a joined line is therefore left open, provided that the arguments
 * survive.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/desktop/CommandLine.h"

using vnr::desktop::JoinCommandLine;
using vnr::desktop::SplitCommandLine;

namespace {

struct SplitCase {
    const char* rule;
    std::string line;
    std::vector<std::string> arguments;
};

void PrintTo(const SplitCase& c, std::ostream* out) {
    *out << c.rule;
}

// The literals double each backslash. In the 2n case the line holds four before the quote, which
// give two, and the quote opens a group; in the 2n+1 case three give one backslash and a literal
// quote. For four quotes in a row, the first opens, the next two give one quote and the last
// closes.
const SplitCase kSplitCases[] = {
    {"nothing gives no arguments", "", {}},
    {"blanks only give no arguments", " \t  ", {}},
    {"spaces and tabs separate", "a b\tc", {"a", "b", "c"}},
    {"runs of blanks count once, ends are ignored", "  a   b  ", {"a", "b"}},
    {"quotes group blanks", "/install \"C:/My Files/setup.ini\"", {"/install", "C:/My Files/setup.ini"}},
    {"a quoted part joins its neighbours", "a\"b c\"d e", {"ab cd", "e"}},
    {"empty quotes give an empty argument", "a \"\" b", {"a", "", "b"}},
    {"backslash quote is a literal quote", "a\\\"b c", {"a\"b", "c"}},
    {"backslashes not before a quote are literal", "a\\\\\\b d", {"a\\\\\\b", "d"}},
    {"a trailing backslash is literal", "a\\", {"a\\"}},
    {"2n backslashes before a quote give n and the quote opens", "a\\\\\\\\\"b c\" d", {"a\\\\b c", "d"}},
    {"2n+1 backslashes before a quote give n and a literal quote", "a\\\\\\\"b c", {"a\\\"b", "c"}},
    {"quoted, escaped and plain arguments mix", "\"ab\\\"c\" \"\\\\\" d", {"ab\"c", "\\", "d"}},
    {"inside quotes a doubled quote is a literal quote and the group goes on", "a\"b\"\" c d", {"ab\" c d"}},
    {"a doubled quote inside quotes, then the group closes", "\"a\"\"b\" c", {"a\"b", "c"}},
    {"four quotes give one quote", "\"\"\"\"", {"\""}},
    {"an unclosed group runs to the end", "a \"b c", {"a", "b c"}},
    {"percent signs and shell characters are plain text", "%s;$(x)`y`|&>", {"%s;$(x)`y`|&>"}},
    {"single quotes do not group", "'a b'", {"'a", "b'"}},
    {"a blank inside quotes after backslashes", "\"a\\\\\" b", {"a\\", "b"}},
};

class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, FollowsThePlatformRules) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << c.rule << ": [" << c.line << "]";
}

INSTANTIATE_TEST_SUITE_P(Rules, SplitCommandLineTest, testing::ValuesIn(kSplitCases));

// An empty argument survives only if it is written as quotes. An argument with a blank and a final
// backslash needs that backslash doubled, or it would turn the closing quote into a literal one.
TEST(JoinCommandLineTest, SplittingTheJoinedLineGivesTheArgumentsBack) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {""},
        {"plain", "words"},
        {"with space", "with\ttab"},
        {"quote\"inside", "\"", "\"\""},
        {"trailing backslash\\", "\\", "\\\\"},
        {"backslash\\\"quote", "a\\\\\"b"},
        {"", "", "x"},
        {"100% done", "$(x);`y`"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const std::string line = JoinCommandLine(arguments);
        EXPECT_EQ(SplitCommandLine(line), arguments) << "joined as [" << line << "]";
    }
}

}  // namespace
