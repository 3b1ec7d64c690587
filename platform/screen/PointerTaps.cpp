/*
 * Turns a mouse press into a tap, sent either as the bare pixel or as the whole target found under
 * it.
 */
#include "platform/screen/PointerTaps.h"

#include "platform/screen/Input.h"

namespace vnr::screen {
namespace {

bool Inside(const RECT& r, POINT p) {
    // The right and bottom edges lie outside, so adjoining places share no pixel.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

std::optional<std::size_t> PlaceAt(const std::vector<TapTarget>& targets, POINT pixel) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (Inside(targets[i].rect, pixel)) {
            found = i;
        }
    }
    return found;
}

std::string PressAt(StylusCursor& cursor, POINT pixel) {
    const std::optional<std::size_t> index = PlaceAt(cursor.Targets(), pixel);
    if (!index) {
        return TapPoint(pixel);
    }
    // Done before the tap, so the cursor has moved even when the tap fails.
    cursor.Select(*index);
    const TapTarget& target = cursor.Targets()[*index];
    return target.kind == TargetKind::Control ? TapPoint(pixel) : TapOn(target);
}

}  // namespace vnr::screen
