// The dialog manager: dialogs built from templates, and the modal loop.
#pragma once

#include <functional>

#include "platform/window/Resources.h"
#include "platform/window/WindowSystem.h"

namespace vnr::win {

// Creates a dialog and its controls from a template (dialog units to pixels
// through the font's base units; the controls in template order, which is the
// tab order), sends WM_INITDIALOG and, when it returns TRUE, gives the focus
// to the first tab stop. The dialog is shown afterwards when its template has
// WS_VISIBLE, unless it was ended during WM_INITDIALOG.
//
// proc receives every message of the dialog (null: the dialog manager's own);
// onCreated runs before the first of them. Returns null when a control's
// class is unknown.
HWND CreateDialogFromTemplate(const res::DialogTemplate& tmpl, int templateId, HWND owner, WNDPROC proc,
                              LPARAM initParam, const std::function<void(HWND)>& onCreated = {});

// Shows the dialog and runs its modal loop until EndDialog, checking after
// every dispatched message that the dialog still exists. Returns the result
// given to EndDialog, or -1 when the dialog was destroyed or WM_QUIT arrived
// (which is posted again for the loop outside).
INT_PTR RunModalLoop(HWND hDlg);

// Pixels of a rectangle in dialog units.
RECT DialogUnitsToPixels(int x, int y, int cx, int cy);

}  // namespace vnr::win
