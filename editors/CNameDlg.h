// CNameDlg: edits the five parts of the name on one card.
#pragma once

#include "platform/base/CString.h"
#include "platform/framework/CDialog.h"

class CNameDlg : public CDialog {
public:
    // Construction
    explicit CNameDlg(CWnd* pParent = nullptr);
    ~CNameDlg() override;

    // Attributes
    CString m_strCardKey;

    // Overridables
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnEditSetFocus();

    DECLARE_MESSAGE_MAP()
};
