// CPhoneDlg: edits a number and its extension on one card (the Telephone and
// Fax lines); the caller names the two values and the number's label.
#pragma once

#include "platform/base/CString.h"
#include "platform/framework/CDialog.h"

class CPhoneDlg : public CDialog {
public:
    // Construction
    explicit CPhoneDlg(CWnd* pParent = nullptr);
    ~CPhoneDlg() override;

    // Attributes
    CString m_strCaption;
    CString m_strNumberName;
    CString m_strExtName;
    CString m_strCardKey;

    // Overridables
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnDestroy();
    afx_msg void OnEditSetFocus();

    DECLARE_MESSAGE_MAP()
};
