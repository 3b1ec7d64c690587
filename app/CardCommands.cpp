#include "app/CCardDlg.h"
#include "beam/CCardBeamer.h"
#include "editors/CAboutDlg.h"
#include "editors/CAddressDlg.h"
#include "editors/CFieldDlg.h"
#include "editors/CNameDlg.h"
#include "editors/CPhoneDlg.h"
#include "res/resource.h"
#include "store/CNewCardDlg.h"
#include "store/CSelectCardDlg.h"
#include "store/CardStore.h"

// No handler repaints: the dialog or question it closes uncovers the card
// window, whose next paint reads the card afresh.

namespace {

// The lines that the field editor edits: caption and value name per line.
struct FieldLabel {
    int nID;
    LPCWSTR pszCaption;
    LPCWSTR pszValueName;
};

constexpr FieldLabel g_aFieldLabels[] = {
    {IDC_POSITION, u"Position:", u"Position"},
    {IDC_COMPANY, u"Company:", u"Company"},
    {IDC_DEPARTMENT, u"Department:", u"Department"},
    {IDC_MOBILE, u"Mobile:", u"Mobile"},
    {IDC_EMAIL, u"Email:", u"Email"},
    {IDC_PAGER, u"Pager:", u"Pager"},
    {IDC_WEBSITE, u"Web Site:", u"Website"},
    {IDC_CERTIFICATIONS, u"Certifications:", u"Certifications"},
    {IDC_SLOGANS, u"Slogans:", u"Slogans"},
};

const FieldLabel* FindFieldLabel(int nID) {
    for (const FieldLabel& label : g_aFieldLabels) {
        if (label.nID == nID) {
            return &label;
        }
    }
    return nullptr;
}

}  // namespace

void CCardDlg::OnEditName() {
    CNameDlg dlg;
    dlg.m_strCardKey = m_strCardKey;
    dlg.DoModal();
}

void CCardDlg::OnEditField() {
    // The line that was tapped is the id of the command being handled.
    const FieldLabel* pLabel = FindFieldLabel(LOWORD(m_currentMsg.wParam));
    if (pLabel == nullptr) {
        return;
    }
    CFieldDlg dlg;
    dlg.m_strCardKey = m_strCardKey;
    dlg.m_strCaption = pLabel->pszCaption;
    dlg.m_strValueName = pLabel->pszValueName;
    dlg.DoModal();
}

void CCardDlg::OnEditTelephone() {
    CPhoneDlg dlg;
    dlg.m_strCardKey = m_strCardKey;
    dlg.m_strCaption = u"Telephone:";
    dlg.m_strNumberName = u"Telephone";
    dlg.m_strExtName = u"TelephoneExt";
    dlg.DoModal();
}

void CCardDlg::OnEditFax() {
    CPhoneDlg dlg;
    dlg.m_strCardKey = m_strCardKey;
    dlg.m_strCaption = u"Fax:";
    dlg.m_strNumberName = u"Fax";
    dlg.m_strExtName = u"FaxExt";
    dlg.DoModal();
}

void CCardDlg::OnEditStreet() {
    CAddressDlg dlg;
    dlg.m_strCardKey = m_strCardKey;
    dlg.DoModal();
}

void CCardDlg::OnCardNew() {
    CNewCardDlg dlg;
    dlg.m_bShellFullScreen = FALSE;
    if (dlg.DoModal() == IDOK) {
        m_strCardKey = dlg.m_strCardKey;
    } else {
        ResetToDefaultCard();
    }
}

void CCardDlg::OnCardOpen() {
    CSelectCardDlg dlg;
    dlg.m_bShellFullScreen = FALSE;
    if (dlg.DoModal() == IDOK) {
        m_strCardKey = dlg.m_strCardKey;
    }
}

void CCardDlg::OnCardDelete() {
    if (MessageBox(u"Are you sure you wish to delete this card?", u"Wait", MB_YESNO | MB_ICONERROR) !=
        IDYES) {
        return;
    }
    // The default card has no key of its own: it is blanked, never removed.
    DeleteCard(m_strCardKey);
    ChooseCard();
}

void CCardDlg::OnCardBeam() {
    CCardBeamer beamer;
    beamer.m_strCardKey = m_strCardKey;
    beamer.Beam();
}

void CCardDlg::OnAbout() {
    CAboutDlg dlg;
    dlg.m_bShellFullScreen = FALSE;
    dlg.DoModal();
}
