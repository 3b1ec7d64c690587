#include "app/CCardDlg.h"
#include "platform/registry/Registry.h"
#include "store/CNewCardDlg.h"
#include "store/CRegistry.h"
#include "store/CSelectCardDlg.h"
#include "store/CardStore.h"

// No memory of the last card: none asks for a new one, one is taken without
// asking, more are offered in the picker.
void CCardDlg::ChooseCard() {
    CRegistry reg;
    DWORD dwCards = reg.CountSubKeys(HKEY_CURRENT_USER, CARD_ROOT);
    if (dwCards == 0) {
        CNewCardDlg dlg;
        dlg.m_bShellFullScreen = FALSE;
        if (dlg.DoModal() == IDOK) {
            m_strCardKey = dlg.m_strCardKey;
        } else {
            m_strCardKey = CARD_ROOT;
            ResetToDefaultCard();
        }
    } else if (dwCards == 1) {
        m_strCardKey = CString(CARD_ROOT) + u"\\" + reg.EnumSubKey(HKEY_CURRENT_USER, CARD_ROOT, 0);
    } else {
        // The picker always yields its selection, however it was closed.
        CSelectCardDlg dlg;
        dlg.m_bShellFullScreen = FALSE;
        dlg.DoModal();
        m_strCardKey = dlg.m_strCardKey;
    }
}
