// CDialog: a modal dialog from a template of the program's resources.
#pragma once

#include <memory>

#include "platform/framework/CCeCommandBar.h"
#include "platform/framework/CWnd.h"
#include "platform/shell/Shell.h"

class CDialog : public CWnd {
public:
    // Construction
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Attributes
    // Full-screen presentation with the shell's Done button; on by default,
    // callers may clear it before DoModal.
    BOOL m_bShellFullScreen = TRUE;

    // Operations
    // Runs the dialog; returns its end code, or -1 when the template is missing.
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);
    // The command bar the framework gave this dialog, or null.
    CCeCommandBar* GetCommandBar() const;

    // Overridables
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    UINT m_nIDHelp;
    CWnd* m_pParentWnd;
    // The end code while the dialog ends (IDOK, IDCANCEL, ...); -1 before.
    // WM_DESTROY handlers read it to tell how the dialog was ended.
    int m_nModalResult = -1;

private:
    void CreateCommandBar();

    UINT m_nIDTemplate;
    std::unique_ptr<CCeCommandBar> m_pCommandBar;
    SHACTIVATEINFO m_sai{};

    DECLARE_MESSAGE_MAP()
};
