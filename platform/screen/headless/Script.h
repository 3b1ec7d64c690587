// The headless script: lines of "verb argument", "#" comments, blank lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vnr::screen::headless {

struct ScriptLine {
    int number = 0;    // from 1
    std::string text;  // without the line end
};

// Cuts the bytes of a script, as they arrive, into lines.
class LineReader {
public:
    void Feed(std::string_view bytes);
    // No more bytes will come; a last line without a line end still counts.
    void MarkEnd() { m_ended = true; }
    bool Ended() const { return m_ended; }
    // The next whole line, or none until more bytes arrive (or at the end).
    std::optional<ScriptLine> Next();

private:
    std::string m_pending;
    int m_lines = 0;
    bool m_ended = false;
};

bool IsBlankOrComment(std::string_view line);

struct Command {
    std::string verb;
    std::string argument;  // the rest of the line after one space, exactly
    bool hasArgument = false;
};
Command SplitCommand(std::string_view line);

// The argument of wait: decimal milliseconds from 0 to kMaxWaitMilliseconds
// (a day), digits only; anything else, a number too large included, is none.
constexpr long long kMaxWaitMilliseconds = 24LL * 60 * 60 * 1000;
std::optional<long long> ParseWaitMilliseconds(std::string_view text);

// A control or command id: a number, a name from the program's resource.h,
// or IDOK, IDCANCEL, IDYES, IDNO.
std::optional<int> ParseId(std::string_view text);

}  // namespace vnr::screen::headless
