// The handheld shell: full-screen dialogs with the Done button, the menu bar,
// the input panel, and the shell's handling of activation and setting changes.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/window/WinConst.h"

struct SHINITDLGINFO {
    DWORD dwMask;
    HWND hDlg;
    DWORD dwFlags;
};

struct SHACTIVATEINFO {
    DWORD cbSize;
    HWND hwndLastFocus;
    UINT fSipUp : 1;
    UINT fSipOnDeactivation : 1;
    UINT fActive : 1;
    UINT fReserved : 29;
};

struct SHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;
};

// Raises (SIPF_ON) or lowers (SIPF_OFF) the input panel.
BOOL SipShowIM(DWORD dwFlag);
BOOL SHInitDialog(SHINITDLGINFO* pshidi);
BOOL SHCreateMenuBar(SHMENUBARINFO* pmbi);
BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai, DWORD dwFlags);
BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai);
