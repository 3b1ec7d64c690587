// CCardDlg: the card window, the program's only main window. It holds the key
// of the current card, shows the card face and carries the toolbar.
#pragma once

#include "platform/base/CString.h"
#include "platform/framework/CDialog.h"

class CCardDlg : public CDialog {
public:
    // Construction
    explicit CCardDlg(CWnd* pParent = nullptr);
    ~CCardDlg() override;

    // Attributes
    // The card key of the current card: "Software\VNR\<name>", or the card
    // root for the default card.
    CString m_strCardKey;
    HICON m_hAppIcon;

    // Overridables
    BOOL OnInitDialog() override;
    // Makes the default card current and writes the blank card values into it.
    virtual void ResetToDefaultCard();

protected:
    // Operations
    // Settles the current card: a new card, the only card, or the one picked.
    void ChooseCard();
    // Sets all thirteen lines from the card store.
    void FillCardFace();

    // Message handlers
    afx_msg void OnEditName();
    afx_msg void OnPaint();
    afx_msg void OnCardNew();
    afx_msg void OnCardOpen();
    afx_msg void OnCardDelete();
    afx_msg void OnCardBeam();
    afx_msg void OnAbout();
    afx_msg void OnEditField();
    afx_msg void OnEditTelephone();
    afx_msg void OnEditFax();
    afx_msg void OnEditStreet();

    DECLARE_MESSAGE_MAP()
};
