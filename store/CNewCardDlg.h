// CNewCardDlg: asks for a card name and creates a blank card of that name.
#pragma once

#include "platform/base/CString.h"
#include "platform/framework/CDialog.h"

class CNewCardDlg : public CDialog {
public:
    // Construction
    explicit CNewCardDlg(CWnd* pParent = nullptr);
    ~CNewCardDlg() override;

    // Attributes
    // Empty until the dialog ends with IDOK; then the key of the card it
    // created, or of the card that already had the typed name.
    CString m_strCardKey;

    // Overridables
    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    afx_msg void OnDestroy();
    afx_msg void OnNameSetFocus();

    DECLARE_MESSAGE_MAP()
};
