// CAddressDlg: edits the street address of one card, street to country.
#pragma once

#include "platform/base/CString.h"
#include "platform/framework/CDialog.h"

class CAddressDlg : public CDialog {
public:
    // Construction
    explicit CAddressDlg(CWnd* pParent = nullptr);
    ~CAddressDlg() override;

    // Attributes
    CString m_strCardKey;

    // Overridables
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnDestroy();
    afx_msg void OnEditSetFocus();

    DECLARE_MESSAGE_MAP()
};
