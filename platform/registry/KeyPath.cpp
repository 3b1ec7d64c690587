#include "platform/registry/KeyPath.h"

namespace vnr::registry {

void KeyParts::clear() {
    m_many.clear();
    m_count = 0;
}

bool KeyParts::push_back(std::u16string_view name) {
    if (m_count == static_cast<std::size_t>(kMaxKeyDepth)) {
        return false;
    }
    if (m_count < kFewNames) {
        m_few[m_count++] = name;
        return true;
    }
    if (m_count == kFewNames) {
        m_many.assign(m_few.begin(), m_few.end());
    }
    m_many.push_back(name);
    ++m_count;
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
