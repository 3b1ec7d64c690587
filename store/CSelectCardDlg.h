// CSelectCardDlg: the card picker, a drop-down list of every card name.
#pragma once

#include "platform/base/CString.h"
#include "platform/framework/CComboBox.h"
#include "platform/framework/CDialog.h"

class CSelectCardDlg : public CDialog {
public:
    // Construction
    explicit CSelectCardDlg(CWnd* pParent = nullptr);
    ~CSelectCardDlg() override;

    // Attributes
    // The key of the card selected when the window went, however it ended.
    CString m_strCardKey;
    // Wraps the list control without subclassing it; let go on destroy.
    CComboBox m_wndCardList;

    // Overridables
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()
};
