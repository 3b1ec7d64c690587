/*
 * Turns the bytes of a script into numbered lines, and a line into a verb with its argument. Bytes
 * go into Feed in pieces of any size; EndLine closes a line at each line feed and queues it, and
 * Next hands the queued lines out in order. After MarkEnd, Next also closes a last line that had
 * no line feed. The free functions keep no state.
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
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view part = bytes.substr(0, end);
        if (!m_partialTooLong) {
            if (m_partial.size() + part.size() <= kMaxScriptLineBytes) {
                m_partial.append(part);
            } else {
                // Later pieces of this line are skipped until its line feed. The swap gives the
                // memory back, which clear() need not do.
                m_partialTooLong = true;
                std::string().swap(m_partial);
            }
        }
        if (end == std::string_view::npos) {
            return;
        }
        EndLine();
        bytes.remove_prefix(end + 1);
    }
}

void LineReader::EndLine() {
    ScriptLine line;
    line.number = ++m_lines;
    line.tooLong = m_partialTooLong;
    // Checked on the whole line, because the carriage return and its line feed may arrive in
    // different pieces.
    if (!m_partial.empty() && m_partial.back() == '\r') {
        m_partial.pop_back();
    }
    line.text.swap(m_partial);
    m_partial.clear();
    m_partialTooLong = false;
    m_heldBytes += line.text.size();
    m_whole.push_back(std::move(line));
}

bool LineReader::HasLine() const {
    // Has to agree with the test in Next, which is what really closes the unfinished last line.
    return !m_whole.empty() || (m_ended && (!m_partial.empty() || m_partialTooLong));
}

std::optional<ScriptLine> LineReader::Next() {
    if (m_whole.empty() && m_ended && (!m_partial.empty() || m_partialTooLong)) {
        EndLine();
    }
    if (m_whole.empty()) {
        return std::nullopt;
    }
    ScriptLine line = std::move(m_whole.front());
    m_whole.pop_front();
    m_heldBytes -= line.text.size();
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
    size_t space = line.find(' ');
    c.verb = std::string(line.substr(0, space));
    // "wait " gives an empty argument with hasArgument true, and "wait" leaves it false.
    if (space != std::string_view::npos) {
        c.argument = std::string(line.substr(space + 1));
        c.hasArgument = true;
    }
    return c;
}

std::optional<long long> ParseWaitMilliseconds(std::string_view text) {
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars would read "-0" as 0, so a minus sign is refused by its character.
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
    // Built-in names are tried first and so win over a resource of the same name.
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
