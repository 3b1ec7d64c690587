// Text bound for a terminal. Names and data come from files that any program
// may have written; shown raw, their control characters would move the
// cursor, recolour the screen or reach the clipboard (ESC [, OSC 52).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vnr {

// The text with every C0 and C1 control character and DEL written as \t, \r,
// \n or \xNN, and every byte that is not part of valid UTF-8 as \xNN; all
// else, backslashes included, as it is.
std::string EscapedForTerminal(std::string_view utf8);

// The same for text of several lines: each line escaped, its line end (LF, CR
// LF or a lone CR) shown as a line feed.
std::string EscapedLinesForTerminal(std::string_view utf8);

// Whether the stream goes to a terminal, where text must be escaped; files and
// pipes get the bytes exactly as stored.
bool IsTerminal(std::FILE* stream);

// EscapedForTerminal when the stream is a terminal, else the text unchanged.
std::string ForStream(std::FILE* stream, std::string_view utf8);

}  // namespace vnr
