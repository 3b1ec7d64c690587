/*
 * Finds a message's table entry by walking from the object's own class towards its bases. The
 * virtual GetMessageMap picks the first table and pfnGetBaseMap leads to the next; the map defined
 * here has no base, which ends the walk.
 */
#include "platform/framework/CCmdTarget.h"

namespace {

bool Matches(const AFX_MSGMAP_ENTRY& entry, UINT nMessage, UINT nCode, UINT nID) {
    if (entry.nMessage != nMessage) {
        return false;
    }
    return nMessage != WM_COMMAND || (entry.nCode == nCode && entry.nID == nID);
}

}  // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nMessage != 0 || entry->pfn != nullptr;
             ++entry) {
            if (Matches(*entry, nMessage, nCode, nID)) {
                // The first match wins, so a derived class's entry hides its base's.
                return entry;
            }
        }
    }
    return nullptr;
}
