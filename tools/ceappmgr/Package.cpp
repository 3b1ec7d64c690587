/*
 * Turns a parsed setup.ini into a Package, or refuses it with one message in error. ReadPackage
 * works from the general to the particular: the manager section gives the component's name, that
 * name picks the section to read next, and CabFiles there gives the file names. The component and
 * the listed files both go through IsPlainName, because they serve as parts of paths. The Package
 * is filled in as checks pass but handed out at the very end, so a caller gets a whole one or
 * nullopt.
 */
#include "tools/ceappmgr/Package.h"

#include "platform/base/NameRule.h"
#include "platform/base/Utf.h"

namespace ceappmgr {

namespace {

constexpr std::string_view kManagerSection = "CEAppManager";

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    // Text of blanks alone gives an empty view; without this exit first would be npos and substr
    // would throw.
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<std::string> Required(const IniFile& ini, std::string_view section, std::string_view key,
                                    std::string& error) {
    std::optional<std::string> value = ini.Value(section, key);
    // A key that is there with an empty value counts as missing, so callers get a non-empty string
    // or nullopt.
    if (!value || value->empty()) {
        error = "[" + std::string(section) + "] has no " + std::string(key);
        return std::nullopt;
    }
    return value;
}

}  // namespace

bool IsPlainName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        // Plain char may be signed: the bytes of a UTF-8 letter (0x80 and up) would then be
        // negative and pass for control characters below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) {
            return false;
        }
    }
    return vnr::FaultOfName(vnr::Utf8ToUtf16(name)) == vnr::NameFault::None;
}

std::optional<Package> ReadPackage(const IniFile& ini, std::string& error) {
    if (!ini.HasSection(kManagerSection)) {
        error = "has no [CEAppManager] section";
        return std::nullopt;
    }
    Package package;
    std::optional<std::string> version = Required(ini, kManagerSection, "Version", error);
    if (!version) {
        return std::nullopt;
    }
    std::optional<std::string> component = Required(ini, kManagerSection, "Component", error);
    if (!component) {
        return std::nullopt;
    }
    if (!IsPlainName(*component)) {
        error = "component name \"" + *component + "\" cannot be a folder name";
        return std::nullopt;
    }
    // The name is both a folder and a registry key (UTF-16): bytes that are
    // not UTF-8 would name two different things.
    if (!vnr::IsValidUtf8(*component)) {
        error = "component name \"" + *component + "\" is not valid UTF-8";
        return std::nullopt;
    }
    package.version = *version;
    package.component = *component;
    if (!ini.HasSection(package.component)) {
        error = "has no [" + package.component + "] section for its component";
        return std::nullopt;
    }
    // An empty Description is accepted, so it is read directly and not through Required, which
    // turns empty values away.
    std::optional<std::string> description = ini.Value(package.component, "Description");
    if (!description) {
        error = "[" + package.component + "] has no Description";
        return std::nullopt;
    }
    package.description = *description;
    const std::string files = ini.Value(package.component, "CabFiles").value_or("");
    if (Trim(files).empty()) {
        error = "component " + package.component + " carries no files (CabFiles is missing or empty)";
        return std::nullopt;
    }
    // With "a.txt, b.txt" the first pass takes "a.txt" and leaves " b.txt", whose blank Trim
    // removes. A trailing comma leaves an empty last name, which IsPlainName refuses.
    std::string_view rest = files;
    for (;;) {
        const size_t comma = rest.find(',');
        const std::string name(Trim(rest.substr(0, comma)));
        if (!IsPlainName(name)) {
            error = "file name \"" + name + "\" in CabFiles would leave the package's folder";
            return std::nullopt;
        }
        for (const std::string& earlier : package.files) {
            if (earlier == name) {
                error = "file " + name + " is named twice in CabFiles";
                return std::nullopt;
            }
        }
        package.files.push_back(name);
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    return package;
}

}  // namespace ceappmgr
