/*
 * Turns marked-up label text into the characters to draw and the position of the one to underline,
 * in a single pass over the text.
 */
#include "platform/window/PrefixText.h"

namespace vnr::win {

PrefixText ParsePrefix(std::u16string_view text, bool noPrefix) {
    PrefixText out;
    if (noPrefix) {
        out.shown = text;
        return out;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out.shown += text[i];
            continue;
        }
        if (i + 1 == text.size()) {
            break;  // a trailing & marks nothing and is not shown
        }
        if (text[i + 1] == u'&') {
            out.shown += u'&';
        } else {
            // Taken before the append, so it is the marked character's own index: "A&B&&C" gives
            // "AB&C" with 1. A later mark replaces an earlier one.
            out.underline = static_cast<int>(out.shown.size());
            out.shown += text[i + 1];
        }
        ++i;
    }
    return out;
}

}  // namespace vnr::win
