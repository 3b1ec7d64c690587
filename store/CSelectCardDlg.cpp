#include "store/CSelectCardDlg.h"

#include "platform/registry/Registry.h"
#include "res/resource.h"
#include "store/CRegistry.h"
#include "store/CardStore.h"

CSelectCardDlg::CSelectCardDlg(CWnd* pParent) : CDialog(IDD_SELECT_CARD, pParent) {}

CSelectCardDlg::~CSelectCardDlg() = default;

BEGIN_MESSAGE_MAP(CSelectCardDlg, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CSelectCardDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_wndCardList.Attach(::GetDlgItem(m_hWnd, IDC_CARD_LIST));

    // The list is read afresh on every opening; the combo box sorts each name
    // into place as it arrives. Keys that no card could have made are left out.
    CRegistry reg;
    for (DWORD dwIndex = 0; dwIndex < reg.CountSubKeys(HKEY_CURRENT_USER, CARD_ROOT); ++dwIndex) {
        const CString strName = reg.EnumSubKey(HKEY_CURRENT_USER, CARD_ROOT, dwIndex);
        if (IsCardName(strName)) {
            m_wndCardList.AddString(strName);
        }
    }
    m_wndCardList.SetCurSel(0);
    return TRUE;
}

void CSelectCardDlg::OnDestroy() {
    CString strName;
    m_wndCardList.GetLBText(m_wndCardList.GetCurSel(), strName);
    // An empty list gives the card root itself: the default card.
    m_strCardKey = CString(CARD_ROOT) + u"\\" + strName;
    m_wndCardList.Detach();
    CWnd::OnDestroy();
}
