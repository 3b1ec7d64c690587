// IniFile: the sections and keys of a package description, with names
// compared without regard to ASCII case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ceappmgr {

class IniFile {
public:
    // Parses the text, or returns nullopt with a message naming the line at
    // fault: a line that is neither blank, a ';' comment, a [section] nor a
    // key = value inside a section, a repeated section or key, a zero byte.
    static std::optional<IniFile> Parse(std::string_view text, std::string& error);

    bool HasSection(std::string_view section) const;
    // The value with surrounding blanks removed, nullopt when the key is absent.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    const Section* Find(std::string_view section) const;

    std::vector<Section> m_sections;
};

}  // namespace ceappmgr
