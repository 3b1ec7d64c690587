/*
 * Builds dialogs from the program's registered resources and routes their messages to the running
 * test. The dialog procedure is static, so SetUp stores the test in s_current and Proc finds it
 * there. Proc offers each message to handler, then answers WM_INITDIALOG with initResult and
 * leaves the rest to DefDlgProcW. TearDown resets the screen before clearing s_current, so
 * messages sent during the reset still reach the test.
 */
#include "DialogFixture.h"

namespace vnr::test {

DialogTest* DialogTest::s_current = nullptr;

void DialogTest::SetUp() {
    ResetScreen();
    s_current = this;
}

void DialogTest::TearDown() {
    ResetScreen();
    s_current = nullptr;
}

HWND DialogTest::Create(int templateId, HWND owner) {
    const res::ResourceFile* resources = res::ProgramResources();
    if (resources == nullptr) {
        ADD_FAILURE() << "the test's resources are not registered";
        return nullptr;
    }
    auto tmpl = resources->LoadDialog(static_cast<std::uint16_t>(templateId));
    if (!tmpl) {
        ADD_FAILURE() << "no template " << templateId;
        return nullptr;
    }
    return win::CreateDialogFromTemplate(*tmpl, templateId, owner, &DialogTest::Proc, 0);
}

LRESULT DialogTest::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogTest* self = s_current;
    if (self == nullptr) {
        return DefDlgProcW(hwnd, message, wParam, lParam);
    }
    // Recorded before handler runs, so received also holds the messages that handler answers
    // itself.
    self->received.push_back(Received{hwnd, message, wParam, lParam});
    if (self->handler) {
        if (std::optional<LRESULT> result = self->handler(hwnd, message, wParam, lParam)) {
            return *result;
        }
    }
    if (message == WM_INITDIALOG) {
        return self->initResult;
    }
    return DefDlgProcW(hwnd, message, wParam, lParam);
}

std::vector<std::pair<int, int>> DialogTest::Commands() const {
    std::vector<std::pair<int, int>> commands;
    for (const Received& r : received) {
        if (r.message == WM_COMMAND) {
            commands.emplace_back(LOWORD(r.wParam), HIWORD(r.wParam));
        }
    }
    return commands;
}

bool DialogTest::ReceivedMessage(UINT message) const {
    for (const Received& r : received) {
        if (r.message == message) {
            return true;
        }
    }
    return false;
}

}  // namespace vnr::test
