// The desktop window's icon: the icon the frontmost dialog that has one was
// given (WM_SETICON), at the largest size its resource holds.
#pragma once

#include <optional>

#include "platform/screen/ScreenModel.h"
#include "platform/window/Resources.h"

namespace vnr::screen::window {

// The icon group resource of the front window that has an icon, if any.
std::optional<int> IconOfScreen(const ScreenView& view);

// The largest image of that icon group in the program's resources.
std::optional<res::Bitmap> LargestIconImage(int groupId);

}  // namespace vnr::screen::window
