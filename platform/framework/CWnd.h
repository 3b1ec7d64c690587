// CWnd: the framework's wrapper of a window handle.
#pragma once

#include "platform/base/CString.h"
#include "platform/framework/CCmdTarget.h"
#include "platform/window/Window.h"

class CWnd : public CCmdTarget {
public:
    // Attributes
    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Construction
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    ~CWnd() override;

    BOOL Attach(HWND hWndNew);
    HWND Detach();
    // The wrapper that owns a window handle (Attach, or a dialog the
    // framework created), or null.
    static CWnd* FromHandlePermanent(HWND hWnd);

    // Operations
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void SetDlgItemText(int nID, LPCWSTR lpszString);
    int GetDlgItemText(int nID, CString& rString) const;
    void SetWindowText(LPCWSTR lpszString);
    void GetWindowText(CString& rString) const;
    int MessageBox(LPCWSTR lpszText, LPCWSTR lpszCaption = nullptr, UINT nType = MB_OK);
    void CenterWindow(CWnd* pAlternateOwner = nullptr);
    BOOL SetForegroundWindow();
    BOOL DestroyWindow();

    // The framework's routing of a message through the message maps; false
    // when no entry handles it.
    virtual bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The window class's own processing of a message.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // The window procedure of windows the framework creates: routes each
    // message to the wrapper's WindowProc.
    static LRESULT AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Default processing of the message being handled.
    LRESULT Default();

    // Handlers with default processing, for message maps that bind them.
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnClose();

    // The message being handled, for Default().
    MSG m_currentMsg{};
};
