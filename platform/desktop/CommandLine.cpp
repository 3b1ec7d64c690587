/*
 * Splits a command line into arguments by the Windows quoting rules, and joins arguments into a
 * line that splits back into the same ones. The split is a single pass over the text; the join
 * adds quotes and backslashes only where the split would otherwise read the text differently.
 */
#include "platform/desktop/CommandLine.h"

namespace vnr::desktop {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view parameters) {
    std::vector<std::string> arguments;
    size_t i = 0;
    const size_t n = parameters.size();
    for (;;) {
        while (i < n && IsBlank(parameters[i])) {
            ++i;
        }
        if (i == n) {
            return arguments;
        }
        std::string argument;
        bool quoted = false;
        // Quotes may open and close inside an argument: a" "b is the one argument a b.
        while (i < n && (quoted || !IsBlank(parameters[i]))) {
            const char c = parameters[i];
            if (c == '\\') {
                size_t backslashes = 0;
                while (i < n && parameters[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < n && parameters[i] == '"') {
                    // Backslashes are special only before a quote. Each pair gives one, and an odd
                    // one left over makes the quote literal: \\\" gives \". After an even number
                    // the quote stays unread and toggles quoting on the next pass.
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(backslashes, '\\');
                }
            } else if (c == '"') {
                // A doubled quote inside quotes is one literal quote and quoting goes on, so
                // "a""b" gives a"b.
                if (quoted && i + 1 < n && parameters[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                argument += c;
                ++i;
            }
        }
        // Added even when empty, which is how "" passes an empty argument.
        arguments.push_back(std::move(argument));
    }
}

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) {
            line += ' ';
        }
        // An empty argument needs quotes or it would vanish in the split; backslashes alone need
        // none.
        if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
            line += argument;
            continue;
        }
        line += '"';
        size_t backslashes = 0;
        for (const char c : argument) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"') {
                // Doubled plus one to escape the quote itself: one backslash and a quote become
                // three backslashes and a quote.
                line.append(backslashes * 2 + 1, '\\');
            } else {
                line.append(backslashes, '\\');
            }
            backslashes = 0;
            line += c;
        }
        // Backslashes before the closing quote are doubled so that it stays a quote.
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}

}  // namespace vnr::desktop
