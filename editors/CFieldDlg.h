// CFieldDlg: edits any single text value of a card under a caption.
#pragma once

#include "platform/base/CString.h"
#include "platform/framework/CDialog.h"

class CFieldDlg : public CDialog {
public:
    // Construction
    explicit CFieldDlg(CWnd* pParent = nullptr);
    ~CFieldDlg() override;

    // Attributes
    CString m_strCaption;
    CString m_strValueName;
    CString m_strCardKey;

    // Overridables
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnDestroy();
    afx_msg void OnValueSetFocus();

    DECLARE_MESSAGE_MAP()
};
