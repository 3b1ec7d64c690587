/*
 * Fills two edit boxes from registry values of one card when the dialog opens, and writes both
 * back when its window is destroyed. The caller sets m_strCaption, m_strCardKey and the two value
 * names before showing the dialog: OnInitDialog reads through them and OnDestroy saves through the
 * same ones.
 */
#include "editors/CPhoneDlg.h"

#include "platform/registry/Registry.h"
#include "platform/shell/Shell.h"
#include "res/resource.h"
#include "store/CRegistry.h"

CPhoneDlg::CPhoneDlg(CWnd* pParent) : CDialog(IDD_PHONE, pParent) {}

CPhoneDlg::~CPhoneDlg() = default;

BEGIN_MESSAGE_MAP(CPhoneDlg, CDialog)
ON_WM_DESTROY()
ON_EN_SETFOCUS(IDC_PHONE_NUMBER, OnEditSetFocus)
ON_EN_SETFOCUS(IDC_PHONE_EXT, OnEditSetFocus)
END_MESSAGE_MAP()

BOOL CPhoneDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_PHONE_CAPTION, m_strCaption);
    CRegistry reg;
    SetDlgItemText(IDC_PHONE_NUMBER, reg.GetString(HKEY_CURRENT_USER, m_strCardKey, m_strNumberName));
    SetDlgItemText(IDC_PHONE_EXT, reg.GetString(HKEY_CURRENT_USER, m_strCardKey, m_strExtName));
    return TRUE;
}

// Every way of ending the editor passes here, so every way saves.
void CPhoneDlg::OnDestroy() {
    CString strNumber;
    CString strExt;
    // Child windows still exist while WM_DESTROY is handled, so the edit boxes can be read here.
    GetDlgItemText(IDC_PHONE_NUMBER, strNumber);
    GetDlgItemText(IDC_PHONE_EXT, strExt);
    {
        CRegistry reg;
        reg.SetString(HKEY_CURRENT_USER, m_strCardKey, m_strNumberName, strNumber);
        reg.SetString(HKEY_CURRENT_USER, m_strCardKey, m_strExtName, strExt);
    }
    SipShowIM(SIPF_OFF);
    CWnd::OnDestroy();
}

void CPhoneDlg::OnEditSetFocus() {
    SipShowIM(SIPF_ON);
}
