/*
 * Judges a name by its UTF-16 units alone: FaultOfName looks for a line break anywhere, then for a
 * name made up of blanks.
 */
#include "platform/base/NameRule.h"

#include <algorithm>

namespace vnr {
namespace {

bool IsBlank(char16_t unit) {
    switch (unit) {
        case u' ':
        case u'\t':
        case u'\u00A0':
        case u'\u1680':
        case u'\u202F':
        case u'\u205F':
        case u'\u3000':
            return true;
        default:
            return unit >= u'\u2000' && unit <= u'\u200A';
    }
}

}  // namespace

bool IsLineBreak(char16_t unit) {
    // The first range is the four codes 10 to 13: LF, VT, FF and CR.
    return (unit >= u'\n' && unit <= u'\r') || unit == u'\u0085' || unit == u'\u2028' || unit == u'\u2029';
}

bool HoldsLineBreak(std::u16string_view name) {
    return std::any_of(name.begin(), name.end(), IsLineBreak);
}

bool IsBlanksOnly(std::u16string_view name) {
    // all_of is true of an empty range, so emptiness is tested apart.
    return !name.empty() && std::all_of(name.begin(), name.end(), IsBlank);
}

NameFault FaultOfName(std::u16string_view name) {
    if (HoldsLineBreak(name)) {
        return NameFault::LineBreak;
    }
    // IsBlank takes no line break, so a space followed by a line feed is reported as LineBreak,
    // not BlanksOnly.
    if (IsBlanksOnly(name)) {
        return NameFault::BlanksOnly;
    }
    return NameFault::None;
}

}  // namespace vnr
