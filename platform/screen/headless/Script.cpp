/*
 * Turns the bytes of a script into numbered lines, a line into a verb and its argument, and an
 * argument into a number. LineReader keeps what has not been handed out yet, so the bytes may be
 * cut anywhere between two calls of Feed. The free functions keep no state, and the two parsers
 * answer bad input with none.
 */
#include "platform/screen/headless/Script.h"

#include <array>
#include <charconv>

#include "platform/window/Resources.h"
#include "platform/window/WinConst.h"

namespace vnr::screen::headless {
namespace {

struct BuiltIn {
    std::string_view name;
    int id;
};
constexpr std::array<BuiltIn, 4> kBuiltIn{
    {{"IDOK", IDOK}, {"IDCANCEL", IDCANCEL}, {"IDYES", IDYES}, {"IDNO", IDNO}}};

}  // namespace

void LineReader::Feed(std::string_view bytes) {
    m_pending.append(bytes);
}

std::optional<ScriptLine> LineReader::Next() {
    size_t end = m_pending.find('\n');
    // A piece without a line feed is held back until MarkEnd. Nothing left after the last line
    // feed is no line, so "a\n" gives one line and not two.
    if (end == std::string::npos && (!m_ended || m_pending.empty())) {
        return std::nullopt;
    }
    ScriptLine line;
    line.number = ++m_lines;
    line.text = m_pending.substr(0, end);
    m_pending.erase(0, end == std::string::npos ? m_pending.size() : end + 1);
    if (!line.text.empty() && line.text.back() == '\r') {
        line.text.pop_back();
    }
    return line;
}

bool IsBlankOrComment(std::string_view line) {
    size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos || line[first] == '#';
}

Command SplitCommand(std::string_view line) {
    size_t start = line.find_first_not_of(" \t");
    line.remove_prefix(start == std::string_view::npos ? line.size() : start);
    Command c;
    // Only the first space splits: "type  a" has the argument " a". A tab after the verb stays
    // part of the verb.
    size_t space = line.find(' ');
    c.verb = std::string(line.substr(0, space));
    if (space != std::string_view::npos) {
        c.argument = std::string(line.substr(space + 1));
        c.hasArgument = true;
    }
    return c;
}

std::optional<long long> ParseWaitMilliseconds(std::string_view text) {
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The minus sign is tested by itself because from_chars reads "-0" as 0, which the range would
    // let through.
    if (text.empty() || text.front() == '-' || ec != std::errc() || end != text.data() + text.size() ||
        value > kMaxWaitMilliseconds) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> ParseId(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) {
        return value;
    }
    // The built-in names are tried first, so they win over a registered name that is spelled the
    // same.
    for (const BuiltIn& b : kBuiltIn) {
        if (b.name == text) {
            return b.id;
        }
    }
    for (const vnr::res::ResourceName& n : vnr::res::Registered().names) {
        if (text == n.name) {
            return n.id;
        }
    }
    return std::nullopt;
}

}  // namespace vnr::screen::headless
