// The headless script: lines of "verb argument", "#" comments, blank lines.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace vnr::screen::headless {

// The longest line a script may hold, its line feed excluded (a carriage
// return before it counts): far more than any verb's argument needs (a card
// value holds 1,024 characters).
constexpr std::size_t kMaxScriptLineBytes = std::size_t{1} << 20;

struct ScriptLine {
    int number = 0;    // from 1
    std::string text;  // without the line end; empty when tooLong
    // The line was longer than kMaxScriptLineBytes; its bytes were dropped as
    // they came, so that no line costs more memory than the cap.
    bool tooLong = false;
};

// Cuts the bytes of a script, as they arrive, into lines. Each byte is looked
// at once; the reader holds the whole lines fed and not yet taken, and of the
// line still arriving at most kMaxScriptLineBytes.
class LineReader {
public:
    void Feed(std::string_view bytes);
    // No more bytes will come; a last line without a line end still counts.
    void MarkEnd() { m_ended = true; }
    bool Ended() const { return m_ended; }
    // Whether a line waits to be taken: a caller that feeds only while none
    // does holds at most one line and what one read brings.
    bool HasLine() const;
    // The next whole line, or none until more bytes arrive (or at the end).
    std::optional<ScriptLine> Next();
    // Bytes held for lines not yet taken.
    std::size_t Held() const { return m_heldBytes + m_partial.size(); }

private:
    void EndLine();

    std::deque<ScriptLine> m_whole;
    std::size_t m_heldBytes = 0;  // of the lines in m_whole
    std::string m_partial;        // the line still arriving
    bool m_partialTooLong = false;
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
