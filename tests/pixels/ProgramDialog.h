// A dialog of the card program's resources, built and shown as the dialog
// manager does, for pictures of real windows.
#pragma once

#include "platform/base/WinTypes.h"

namespace vnr::test {

// Null (and the test failed) when the resources or the template are missing.
HWND OpenProgramDialog(int templateId);

}  // namespace vnr::test
