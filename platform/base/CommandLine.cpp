/*
 * Sorts a command line's words in one pass into options, plain arguments and the index where a
 * command begins, guided by the caller's table of specs. ParseOptions stores each option under its
 * spec's main name, and Has and Value compare with that stored name, so callers must ask by it and
 * not by an alias.
 */
#include "platform/base/CommandLine.h"

namespace vnr {

bool ParsedOptions::Has(std::string_view name) const {
    return Value(name).has_value();
}

// An option given without a value yields an empty string; nullopt means it was not given.
std::optional<std::string> ParsedOptions::Value(std::string_view name) const {
    for (const auto& [option, value] : options) {
        if (option == name) {
            return value;
        }
    }
    return std::nullopt;
}

bool ParseOptions(const std::vector<std::string>& words, std::initializer_list<OptionSpec> specs,
                  ArgumentsEnd end, ParsedOptions& parsed, std::string& problem,
                  const std::function<bool(std::string_view)>& isCommand) {
    // Built aside and moved out at the end, so a failure leaves parsed untouched and sets only
    // problem.
    ParsedOptions result;
    // words.size() stands for no command found.
    result.command = words.size();
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone - is an argument, and after -- every word is.
        const bool isOption = !optionsEnded && word.size() > 1 && word[0] == '-';
        if (!isOption) {
            if (end == ArgumentsEnd::AtCommand) {
                result.command = i;
                break;
            }
            result.arguments.push_back(word);
            continue;
        }
        const std::size_t equals = word.find('=');
        const std::string_view name = std::string_view(word).substr(0, equals);
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& candidate : specs) {
            if (name == candidate.name || (!candidate.alias.empty() && name == candidate.alias)) {
                spec = &candidate;
            }
        }
        if (spec == nullptr) {
            problem = "unknown option " + std::string(name);
            return false;
        }
        const std::string canonical(spec->name);
        // Checked by main name, so an alias and its full form count as the same option.
        if (result.Has(canonical)) {
            problem = canonical + " is given twice";
            return false;
        }
        std::string value;
        if (spec->value == OptionValue::None) {
            if (equals != std::string::npos) {
                problem = canonical + " takes no value";
                return false;
            }
        } else if (equals != std::string::npos) {
            value = word.substr(equals + 1);
            if (value.empty()) {
                problem = canonical + " needs a value";
                return false;
            }
        } else if (spec->value == OptionValue::UnlessCommand) {
            // Without isCommand any following word becomes the value, even one starting with a
            // dash; before a command or at the last word the value stays empty.
            if (i + 1 < words.size() && !(isCommand && isCommand(words[i + 1]))) {
                value = words[++i];
            }
        } else {
            if (i + 1 >= words.size() || words[i + 1].empty()) {
                problem = canonical + " needs a value";
                return false;
            }
            value = words[++i];
        }
        result.options.emplace_back(canonical, std::move(value));
    }
    parsed = std::move(result);
    return true;
}

}  // namespace vnr
