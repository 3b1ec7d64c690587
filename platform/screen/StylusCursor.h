// The stylus cursor: a place on the screen that keys move over the tap
// targets of the top window, and a tap where it is, so that a person without
// a mouse reaches every place a stylus could tap. Pixel coordinates only; each
// front end draws it in its own way.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/screen/TapTargets.h"

namespace vnr::screen {

enum class Direction { Up, Down, Left, Right };

class StylusCursor {
public:
    // The places of a newly drawn screen. The cursor stays on its place while
    // that is still there and the top window is the same, else it goes to the
    // place nearest to where it was; on another top window it starts on the
    // first control, or on the place it was on when that window was last on
    // top (so that it is back on a line whose editor has closed).
    void Show(std::vector<TapTarget> targets, HWND topWindow);

    // The place under the cursor, or null when the screen has none.
    const TapTarget* Current() const;
    // Its index in Targets().
    std::optional<std::size_t> CurrentIndex() const { return m_current; }
    const std::vector<TapTarget>& Targets() const { return m_targets; }

    // To the nearest place that way; false when nothing lies that way.
    bool Move(Direction direction);
    // To the next or previous place in reading order, round at the ends.
    void Next();
    void Previous();
    // Puts the cursor on the place at that index of Targets().
    void Select(std::size_t index);

    // Taps the place under the cursor; an empty string when posted.
    std::string Tap() const;

private:
    std::vector<TapTarget> m_targets;
    std::optional<std::size_t> m_current;
    HWND m_topWindow = nullptr;
    // The windows under the top one, bottom first, with the place each was
    // left on.
    std::vector<std::pair<HWND, TapTarget>> m_kept;
};

}  // namespace vnr::screen
