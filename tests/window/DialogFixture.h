// A dialog built by the dialog manager from the test's resource script, with
// a procedure that records what it receives.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "UiTest.h"
#include "platform/window/DialogManager.h"
#include "platform/window/Resources.h"
#include "window_resource.h"

namespace vnr::test {

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the dialog of that template; WM_INITDIALOG returns initResult.
    HWND Create(int templateId, HWND owner = nullptr);
    // The WM_COMMAND notifications received, as (id, code) pairs.
    std::vector<std::pair<int, int>> Commands() const;
    bool ReceivedMessage(UINT message) const;

    LRESULT initResult = TRUE;
    // Called for every message before the recording; a non-empty result is returned.
    std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> handler;
    std::vector<Received> received;

private:
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static DialogTest* s_current;
};

}  // namespace vnr::test
