/*
 * Cuts a path at its backslashes into views of the caller's text, which must outlive the parts;
 * after an error, the parts may hold the names before the bad one.
 */
#include "platform/registry/KeyPath.h"

namespace vnr::registry {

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
        // Reached by "a" with two trailing backslashes: one was stripped above, and nothing
        // follows the other.
        if (path.empty()) {
            return ERROR_INVALID_PARAMETER;
        }
    }
    return ERROR_SUCCESS;
}

}  // namespace vnr::registry
