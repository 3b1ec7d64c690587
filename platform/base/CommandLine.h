// CommandLine: the options of every program's command line, read one way so
// that each mistake is worded the same in all of them.
//
// An option is "--name", "--name VALUE" or "--name=VALUE"; "--" ends the
// options (every later word is an argument), and "-" alone is an argument
// (standard input or output). A value is the next word whatever it holds,
// so that a value may begin with '-'.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vnr {

enum class OptionValue {
    None,      // --quiet
    Required,  // --device DIR, --device=DIR; an empty value is refused
    // --desktop [DIR]: the next word is its value unless there is none or
    // it is a command; "--desktop=" is refused as Required's would be.
    UnlessCommand,
};

struct OptionSpec {
    std::string_view name;  // "--device"
    OptionValue value = OptionValue::None;
    std::string_view alias = {};  // "-h" for "--help"
};

// Whether parsing ends at the first argument (the command, whose own words
// follow it) or takes every word.
enum class ArgumentsEnd { AtCommand, AtLastWord };

struct ParsedOptions {
    // The options given, each under its spec's name, in order; an option's
    // value is empty when it takes none (or UnlessCommand found none).
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> arguments;
    // With ArgumentsEnd::AtCommand: the index of the command in the words
    // (words.size() when there is none).
    std::size_t command = 0;

    bool Has(std::string_view name) const;
    // The value of the option, nothing when it was not given.
    std::optional<std::string> Value(std::string_view name) const;
};

// Reads the words. Refused, with problem set and parsed untouched:
// "unknown option --x", "--device needs a value" (at the end, or given as
// "--device="), "--quiet takes no value" ("--quiet=1"), "--as is given
// twice". isCommand tells the commands apart for UnlessCommand options (may
// be empty when no option is of that kind).
bool ParseOptions(const std::vector<std::string>& words, std::initializer_list<OptionSpec> specs,
                  ArgumentsEnd end, ParsedOptions& parsed, std::string& problem,
                  const std::function<bool(std::string_view)>& isCommand = nullptr);

}  // namespace vnr
