// ClusterProbe: asks the terminal at hand how it draws the clusters on which
// terminals differ. At the top-left corner of the screen it writes an emoji
// joined to another by a zero-width joiner, an emoji with a skin tone and a
// one-cell emoji with the emoji selector, each followed by a request for the
// cursor's place (CSI 6n); how far the cursor went says how many cells the
// terminal gave each, and so the rules GraphemeWidth goes by.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/screen/tty/GraphemeWidth.h"

namespace vnr::screen::tty {

// The rules the terminal's answers show; none when it does not answer all
// three within `wait`. Bytes that came in meanwhile and are no answer (keys
// typed ahead) are appended to `other`.
std::optional<ClusterRules> AskTerminal(int in, int out, std::chrono::milliseconds wait, std::string* other);

}  // namespace vnr::screen::tty
