#include "platform/registry/KeyPath.h"

namespace vnr::registry {

bool KeyParts::push_back(std::u16string_view name) {
    if (m_count == m_names.size()) {
        return false;
    }
    m_names[m_count++] = name;
    return true;
}

LONG SplitKeyPath(std::u16string_view path, KeyParts& parts) {
    parts.clear();
    if (!path.empty() && path.back() == u'\\') {
        path.remove_suffix(1);
        if (path.empty()) {
            return ERROR_INVALID_PARAMETER;
        }
    }
    while (!path.empty()) {
        std::size_t end = path.find(u'\\');
        std::u16string_view name = path.substr(0, end);
        if (name.empty() || name.size() > kMaxKeyNameLength || !parts.push_back(name)) {
            return ERROR_INVALID_PARAMETER;
        }
        if (end == std::u16string_view::npos) {
            break;
        }
        path.remove_prefix(end + 1);
        if (path.empty()) {
            return ERROR_INVALID_PARAMETER;
        }
    }
    return ERROR_SUCCESS;
}

}  // namespace vnr::registry
