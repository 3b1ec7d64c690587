#include "tools/vnr-reg/KeyPath.h"

#include "platform/base/NameRule.h"
#include "platform/base/Utf.h"

namespace vnr::regtool {
namespace {

struct RootName {
    std::u16string_view name;
    std::u16string_view shortName;
    HKEY root;
};

const RootName kRoots[] = {
    {u"HKEY_CURRENT_USER", u"HKCU", HKEY_CURRENT_USER},
    {u"HKEY_LOCAL_MACHINE", u"HKLM", HKEY_LOCAL_MACHINE},
};

// Both sides are folded, so neither argument has to be in a particular case.
bool SameNoCase(std::u16string_view a, std::u16string_view b) {
    return FoldCase(a) == FoldCase(b);
}

}  // namespace

std::u16string KeyPath::Full() const {
    return subKey.empty() ? rootName : rootName + u"\\" + subKey;
}

// The parent of "A\B" is "A" and that of "A" is the root. A root is its own parent, so a loop that
// climbs must stop on an empty subKey.
KeyPath KeyPath::Parent() const {
    const std::size_t slash = subKey.rfind(u'\\');
    return KeyPath{root, rootName,
                   slash == std::u16string::npos ? std::u16string() : subKey.substr(0, slash)};
}

// Empty for a root, which has no key name of its own.
std::u16string KeyPath::Leaf() const {
    const std::size_t slash = subKey.rfind(u'\\');
    return slash == std::u16string::npos ? subKey : subKey.substr(slash + 1);
}

// The name is appended unchecked; the limits are enforced only in ParseKeyPath. Below a root no
// backslash is added, which keeps subKey free of a leading one.
KeyPath KeyPath::Child(std::u16string_view name) const {
    std::u16string path = subKey;
    if (!path.empty()) {
        path += u'\\';
    }
    path += name;
    return KeyPath{root, rootName, path};
}

bool FitsOneLine(std::u16string_view name) {
    return !HoldsLineBreak(name);
}

std::optional<KeyPath> ParseKeyPath(std::u16string_view text, std::string& error, NameUse use) {
    if (!FitsOneLine(text)) {
        error = "a key name cannot hold a line break";
        return std::nullopt;
    }
    const std::size_t slash = text.find(u'\\');
    const std::u16string_view rootPart = text.substr(0, slash);
    KeyPath path;
    for (const RootName& candidate : kRoots) {
        if (SameNoCase(rootPart, candidate.name) || SameNoCase(rootPart, candidate.shortName)) {
            path.root = candidate.root;
            path.rootName = std::u16string(candidate.name);
        }
    }
    if (path.root == nullptr) {
        error =
            "unknown root \"" + Utf16ToUtf8(rootPart) + "\" (use HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE)";
        return std::nullopt;
    }
    if (slash == std::u16string_view::npos || slash + 1 == text.size()) {
        return path;
    }
    std::u16string_view rest = text.substr(slash + 1);
    if (!rest.empty() && rest.back() == u'\\') {
        rest.remove_suffix(1);
        if (rest.empty()) {
            error = "empty key name in \"" + Utf16ToUtf8(text) + "\"";
            return std::nullopt;
        }
    }
    std::size_t depth = 0;
    for (std::size_t start = 0;;) {
        const std::size_t end = rest.find(u'\\', start);
        const std::size_t length = (end == std::u16string_view::npos ? rest.size() : end) - start;
        if (length == 0) {
            error = "empty key name in \"" + Utf16ToUtf8(text) + "\"";
            return std::nullopt;
        }
        if (use == NameUse::Make && IsBlanksOnly(rest.substr(start, length))) {
            error = "a key name cannot be blanks only";
            return std::nullopt;
        }
        if (length > kMaxKeyNameUnits) {
            error = "a key name is longer than " + std::to_string(kMaxKeyNameUnits) + " characters";
            return std::nullopt;
        }
        if (++depth > kMaxKeyDepth) {
            error = "the path is deeper than " + std::to_string(kMaxKeyDepth) + " keys";
            return std::nullopt;
        }
        if (end == std::u16string_view::npos) {
            break;
        }
        start = end + 1;
    }
    path.subKey = std::u16string(rest);
    return path;
}

}  // namespace vnr::regtool
