/*
 * Sets up the card window and routes its commands to handlers. The constructor settles the current
 * card, then OnInitDialog fills the face and loads the toolbar. From then on the handlers share
 * m_strCardKey.
 */
#include "app/CCardDlg.h"

#include "platform/framework/CWinApp.h"
#include "platform/shell/Shell.h"
#include "res/resource.h"
#include "store/CardStore.h"

// With no card or several, ChooseCard runs a modal dialog inside this constructor. If it calls
// ResetToDefaultCard, a derived class's override is not reached.
CCardDlg::CCardDlg(CWnd* pParent) : CDialog(IDD_CARD, pParent) {
    m_hAppIcon = LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDI_APP));
    // The window opens on a card, so the card is settled before it exists.
    ChooseCard();
}

CCardDlg::~CCardDlg() = default;

// A line mapped to OnEditField also needs a row in g_aFieldLabels, or tapping it does nothing.
BEGIN_MESSAGE_MAP(CCardDlg, CDialog)
ON_COMMAND(IDC_NAME, OnEditName)
ON_WM_PAINT()
ON_COMMAND(ID_CARD_NEW, OnCardNew)
ON_COMMAND(ID_CARD_OPEN, OnCardOpen)
ON_COMMAND(ID_CARD_DELETE, OnCardDelete)
ON_COMMAND(ID_CARD_BEAM, OnCardBeam)
ON_COMMAND(ID_ABOUT, OnAbout)
ON_COMMAND(IDC_POSITION, OnEditField)
ON_COMMAND(IDC_COMPANY, OnEditField)
ON_COMMAND(IDC_DEPARTMENT, OnEditField)
ON_COMMAND(IDC_TELEPHONE, OnEditTelephone)
ON_COMMAND(IDC_MOBILE, OnEditField)
ON_COMMAND(IDC_EMAIL, OnEditField)
ON_COMMAND(IDC_FAX, OnEditFax)
ON_COMMAND(IDC_PAGER, OnEditField)
ON_COMMAND(IDC_WEBSITE, OnEditField)
ON_COMMAND(IDC_STREET, OnEditStreet)
ON_COMMAND(IDC_CERTIFICATIONS, OnEditField)
ON_COMMAND(IDC_SLOGANS, OnEditField)
END_MESSAGE_MAP()

BOOL CCardDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hAppIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hAppIcon));
    CenterWindow();
    SipShowIM(SIPF_OFF);
    FillCardFace();

    CCeCommandBar* pCommandBar = GetCommandBar();
    if (pCommandBar != nullptr) {
        pCommandBar->LoadToolBar(IDR_CARDBAR);
        pCommandBar->SetSizes(SIZE{23, 21}, SIZE{16, 15});
    }
    return TRUE;
}

// Repainting is left to the next WM_PAINT, which reads the card afresh.
void CCardDlg::ResetToDefaultCard() {
    m_strCardKey = CARD_ROOT;
    // The stored key has no trailing backslash, but this call passes one: "Software\VNR" becomes
    // "Software\VNR\".
    WriteBlankCardValues(CString(CARD_ROOT) + u"\\");
}
