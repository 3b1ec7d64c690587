// The command-line reader every program uses: what it takes and how it
// words each mistake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/CommandLine.h"

namespace vnr {
namespace {

struct ParseCase {
    const char* behaviour;
    std::vector<std::string> words;
    ArgumentsEnd end;
    std::string problem;  // empty: taken
    std::string options;  // "name=value;" for each option taken, in order
    std::vector<std::string> arguments;
    std::size_t command;
};

std::string Described(const ParsedOptions& parsed) {
    std::string text;
    for (const auto& [name, value] : parsed.options) {
        text += name + "=" + value + ";";
    }
    return text;
}

TEST(CommandLine, OptionsArgumentsAndMistakes) {
    constexpr auto kCommand = ArgumentsEnd::AtCommand;
    constexpr auto kAll = ArgumentsEnd::AtLastWord;
    const ParseCase cases[] = {
        {"nothing", {}, kAll, "", "", {}, 0},
        {"a value as the next word", {"--device", "/d"}, kAll, "", "--device=/d;", {}, 2},
        {"a value after =", {"--device=/d"}, kAll, "", "--device=/d;", {}, 1},
        {"a value may begin with a dash", {"--device", "-d"}, kAll, "", "--device=-d;", {}, 2},
        {"a value may hold =", {"--device=a=b"}, kAll, "", "--device=a=b;", {}, 1},
        {"a flag", {"--quiet"}, kAll, "", "--quiet=;", {}, 1},
        {"an alias is taken under the option's name", {"-h"}, kAll, "", "--help=;", {}, 1},
        {"arguments in order around options",
         {"a", "--quiet", "-", "b"},
         kAll,
         "",
         "--quiet=;",
         {"a", "-", "b"},
         4},
        {"-- ends the options", {"--", "--quiet", "-x"}, kAll, "", "", {"--quiet", "-x"}, 3},
        {"the command ends the options before it",
         {"--device", "/d", "list", "--all"},
         kCommand,
         "",
         "--device=/d;",
         {},
         2},
        {"no command", {"--quiet"}, kCommand, "", "--quiet=;", {}, 1},
        {"an optional value before a command is no value",
         {"--desktop", "list"},
         kCommand,
         "",
         "--desktop=;",
         {},
         1},
        {"an optional value", {"--desktop", "/w", "list"}, kCommand, "", "--desktop=/w;", {}, 2},
        {"an optional value at the end", {"--desktop"}, kCommand, "", "--desktop=;", {}, 1},
        {"an unknown option", {"--colour"}, kAll, "unknown option --colour", "", {}, 0},
        {"an unknown option with a value", {"--colour=red"}, kAll, "unknown option --colour", "", {}, 0},
        {"a single-dash word that is no alias", {"-x"}, kAll, "unknown option -x", "", {}, 0},
        {"a missing value at the end", {"--device"}, kAll, "--device needs a value", "", {}, 0},
        {"an empty value after =", {"--device="}, kAll, "--device needs a value", "", {}, 0},
        {"an empty next word", {"--device", ""}, kAll, "--device needs a value", "", {}, 0},
        {"an empty optional value after =", {"--desktop="}, kCommand, "--desktop needs a value", "", {}, 0},
        {"a value for a flag", {"--quiet=yes"}, kAll, "--quiet takes no value", "", {}, 0},
        {"an option twice", {"--quiet", "--quiet"}, kAll, "--quiet is given twice", "", {}, 0},
        {"an option twice, once by its alias", {"--help", "-h"}, kAll, "--help is given twice", "", {}, 0},
        {"an option twice in two forms",
         {"--device", "/a", "--device=/b"},
         kAll,
         "--device is given twice",
         "",
         {},
         0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ParsedOptions parsed;
        parsed.arguments = {"untouched"};
        std::string problem;
        const bool ok =
            ParseOptions(c.words,
                         {{"--device", OptionValue::Required},
                          {"--desktop", OptionValue::UnlessCommand},
                          {"--quiet"},
                          {"--help", OptionValue::None, "-h"}},
                         c.end, parsed, problem, [](std::string_view word) { return word == "list"; });
        EXPECT_EQ(ok, c.problem.empty());
        EXPECT_EQ(problem, c.problem);
        if (!ok) {
            EXPECT_EQ(parsed.arguments, std::vector<std::string>{"untouched"});
            continue;
        }
        EXPECT_EQ(Described(parsed), c.options);
        EXPECT_EQ(parsed.arguments, c.arguments);
        if (c.end == kCommand) {
            EXPECT_EQ(parsed.command, c.command);
        }
    }
}

TEST(CommandLine, AValueIsFoundByTheOptionsName) {
    ParsedOptions parsed;
    std::string problem;
    ASSERT_TRUE(ParseOptions({"-q", "--as=Ann", "x"},
                             {{"--as", OptionValue::Required}, {"--quiet", OptionValue::None, "-q"}},
                             ArgumentsEnd::AtLastWord, parsed, problem))
        << problem;
    EXPECT_EQ(parsed.Value("--as"), "Ann");
    EXPECT_TRUE(parsed.Has("--quiet"));
    EXPECT_EQ(parsed.Value("--quiet"), "");
    EXPECT_FALSE(parsed.Has("-q"));
    EXPECT_FALSE(parsed.Value("--charset").has_value());
}

}  // namespace
}  // namespace vnr
