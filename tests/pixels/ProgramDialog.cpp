/*
 * Builds one dialog from the program's resources and shows it. A missing resource set or template
 * fails the running test and gives null, so callers must check the handle before using it.
 */
#include "ProgramDialog.h"

#include <gtest/gtest.h>

#include "platform/window/DialogManager.h"
#include "platform/window/Resources.h"
#include "platform/window/Window.h"

namespace vnr::test {

HWND OpenProgramDialog(int templateId) {
    const auto* resources = vnr::res::ProgramResources();
    if (!resources) {
        ADD_FAILURE() << "no resources";
        return nullptr;
    }
    const auto tmpl = resources->LoadDialog(static_cast<std::uint16_t>(templateId));
    if (!tmpl) {
        ADD_FAILURE() << "no template " << templateId;
        return nullptr;
    }
    HWND dialog = vnr::win::CreateDialogFromTemplate(*tmpl, templateId, nullptr, nullptr, 0);
    ShowWindow(dialog, SW_SHOW);
    return dialog;
}

}  // namespace vnr::test
