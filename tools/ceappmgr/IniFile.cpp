/*
 * Reads the text line by line into sections that keep their order, and answers lookups by
 * searching them in turn. Parse gives up at the first fault and returns no object, so an IniFile
 * made by it holds no section twice and no key twice within a section. The duplicate checks and
 * the lookups compare names in the same way, which is what makes the first match the only one.
 */
#include "tools/ceappmgr/IniFile.h"

#include <algorithm>

#include "platform/base/AsciiCase.h"

namespace ceappmgr {

namespace {

// Strips spaces and tabs only, and gives an empty view for a blank text. The result points into
// the caller's text and copies nothing.
std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<IniFile> IniFile::Parse(std::string_view text, std::string& error) {
    if (text.find('\0') != std::string_view::npos) {
        error = "holds a zero byte; it is not a text file";
        return std::nullopt;
    }
    // Skips a UTF-8 byte order mark, which would otherwise stick to the first line and hide its
    // '['. On a shorter text substr just yields less, so no length check is needed.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    IniFile ini;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline takes the rest of the text and leaves it empty, which ends
        // the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Done before Trim, which does not remove '\r'; a section line from a CRLF file would
        // otherwise not end in ']'.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        line = Trim(line);
        const std::string at = "line " + std::to_string(number) + ": ";
        // A ';' opens a comment only at the start of a line. Further on it belongs to the value.
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            // This also catches a lone "[", whose last character is '['. The line below therefore
            // has at least two characters, and size() - 2 cannot wrap around.
            if (line.back() != ']') {
                error = at + "a section name must end with ']'";
                return std::nullopt;
            }
            const std::string_view name = Trim(line.substr(1, line.size() - 2));
            if (name.empty()) {
                error = at + "a section needs a name";
                return std::nullopt;
            }
            if (ini.Find(name) != nullptr) {
                error = at + "section [" + std::string(name) + "] appears twice";
                return std::nullopt;
            }
            ini.m_sections.push_back({std::string(name), {}});
            continue;
        }
        // Only the first '=' separates, so "a = b=c" gives the key "a" and the value "b=c".
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            error = at + "expected [section] or key = value";
            return std::nullopt;
        }
        const std::string_view key = Trim(line.substr(0, equals));
        if (key.empty()) {
            error = at + "a value needs a key before '='";
            return std::nullopt;
        }
        if (ini.m_sections.empty()) {
            error = at + "key " + std::string(key) + " is outside any section";
            return std::nullopt;
        }
        Section& section = ini.m_sections.back();
        for (const auto& entry : section.entries) {
            if (vnr::EqualsNoCaseAscii(entry.first, key)) {
                error = at + "key " + std::string(key) + " appears twice in [" + section.name + "]";
                return std::nullopt;
            }
        }
        // Nothing after the '=' is allowed and stored as an empty string, which Value returns as
        // such, distinct from the nullopt of a missing key.
        section.entries.emplace_back(std::string(key), std::string(Trim(line.substr(equals + 1))));
    }
    return ini;
}

const IniFile::Section* IniFile::Find(std::string_view section) const {
    for (const Section& candidate : m_sections) {
        if (vnr::EqualsNoCaseAscii(candidate.name, section)) {
            // Points into m_sections, so it holds only until a section is added.
            return &candidate;
        }
    }
    return nullptr;
}

bool IniFile::HasSection(std::string_view section) const {
    return Find(section) != nullptr;
}

// A missing section and a missing key both give nullopt; HasSection tells them apart.
std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
    const Section* found = Find(section);
    if (found == nullptr) {
        return std::nullopt;
    }
    for (const auto& entry : found->entries) {
        if (vnr::EqualsNoCaseAscii(entry.first, key)) {
            return entry.second;
        }
    }
    return std::nullopt;
}

}  // namespace ceappmgr
