// The headless screen's dump: the screen as one line of JSON.
//
//   {"windows": [{"template": 102, "caption": "...", "fullscreen": true,
//     "done": true, "focus": null, "controls": [{"id": 1000,
//     "class": "Static", "text": "...", "visible": true,
//     "rect": [x, y, w, h], "enabled": true}, ...],
//     "menubar": {"buttons": [{"id": 32774, "rect": [...]}, ...],
//     "button_size": [23, 21], "image_size": [16, 15]}}, ...],
//    "sip": "down", "notice": null, "sipbutton": [x, y, w, h]}
//
// Windows front first; combo boxes add "items" and "dropped", and while
// their list is open "list": {"rect": [x, y, w, h], "first": N, "rows": N};
// message boxes add "type", the type passed to MessageBoxW; only the
// frontmost full-screen window has "menubar"; "sipbutton" is null while the
// screen shows no input-panel button; "notice" is the text the shell shows
// over the screen, null when it shows none.
#pragma once

#include <string>
#include <string_view>

#include "platform/screen/ScreenModel.h"

namespace vnr::screen::headless {

std::string DumpJson(const ScreenView& screen);
// A JSON string literal of UTF-16 text (as UTF-8, control characters escaped).
std::string JsonString(std::u16string_view text);

}  // namespace vnr::screen::headless
