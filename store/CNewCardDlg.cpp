#include "store/CNewCardDlg.h"

#include "platform/shell/Shell.h"
#include "res/resource.h"
#include "store/CardStore.h"

namespace {

constexpr const WCHAR* kCaption = u"New Business Card";

// Why a typed name cannot become a card, or null when it can.
LPCWSTR RefusalText(CardNameResult result) {
    switch (result) {
        case CARDNAME_EMPTY:
            return u"Please type a name for the card.";
        case CARDNAME_BACKSLASH:
            return u"A card name cannot contain a backslash.";
        case CARDNAME_LINE_BREAK:
            return u"A card name cannot contain a line break.";
        case CARDNAME_TOO_LONG:
            return u"A card name can have at most 259 characters.";
        case CARDNAME_OK:
        case CARDNAME_EXISTS:
            break;
    }
    return nullptr;
}

}  // namespace

CNewCardDlg::CNewCardDlg(CWnd* pParent) : CDialog(IDD_NEW_CARD, pParent) {}

CNewCardDlg::~CNewCardDlg() = default;

BEGIN_MESSAGE_MAP(CNewCardDlg, CDialog)
ON_WM_DESTROY()
ON_EN_SETFOCUS(IDC_CARD_NAME, OnNameSetFocus)
END_MESSAGE_MAP()

BOOL CNewCardDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    return TRUE;
}

// A name that cannot be a card keeps the dialog open with the typed text, so
// that the card root is never recreated and no key is made below a card.
void CNewCardDlg::OnOK() {
    CString strName;
    GetDlgItemText(IDC_CARD_NAME, strName);
    CString strExistingKey;
    CardNameResult result = CheckCardName(strName, strExistingKey);
    LPCWSTR pszRefusal = RefusalText(result);
    if (pszRefusal != nullptr) {
        MessageBox(pszRefusal, kCaption, MB_OK);
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_CARD_NAME));
        return;
    }
    // Only an accepted name fills the key, so OnDestroy knows the dialog ends
    // with IDOK; an existing card is taken as it is.
    m_strCardKey = CString(CARD_ROOT) + u"\\" + strName;
    if (result == CARDNAME_EXISTS) {
        m_strCardKey = strExistingKey;
    }
    CDialog::OnOK();
}

void CNewCardDlg::OnDestroy() {
    if (!m_strCardKey.IsEmpty()) {
        CString strName;
        GetDlgItemText(IDC_CARD_NAME, strName);
        // An existing card is neither emptied nor recreated: CreateCard hands
        // back its key instead.
        CString strCardKey = m_strCardKey;
        CardNameResult result = CreateCard(strName, strCardKey);
        if (result == CARDNAME_OK || result == CARDNAME_EXISTS) {
            m_strCardKey = strCardKey;
        }
    }
    CWnd::OnDestroy();
}

void CNewCardDlg::OnNameSetFocus() {
    SipShowIM(SIPF_ON);
}
