#include "editors/CFieldDlg.h"

#include "platform/registry/Registry.h"
#include "platform/shell/Shell.h"
#include "res/resource.h"
#include "store/CRegistry.h"

CFieldDlg::CFieldDlg(CWnd* pParent) : CDialog(IDD_FIELD, pParent) {}

CFieldDlg::~CFieldDlg() = default;

BEGIN_MESSAGE_MAP(CFieldDlg, CDialog)
ON_WM_DESTROY()
ON_EN_SETFOCUS(IDC_FIELD_VALUE, OnValueSetFocus)
END_MESSAGE_MAP()

// The input panel stays as the base dialog left it until the box is tapped.
BOOL CFieldDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_FIELD_CAPTION, m_strCaption);
    CRegistry reg;
    SetDlgItemText(IDC_FIELD_VALUE, reg.GetString(HKEY_CURRENT_USER, m_strCardKey, m_strValueName));
    return TRUE;
}

// Every way of ending the editor passes here, so every way saves.
void CFieldDlg::OnDestroy() {
    CString strText;
    GetDlgItemText(IDC_FIELD_VALUE, strText);
    {
        CRegistry reg;
        reg.SetString(HKEY_CURRENT_USER, m_strCardKey, m_strValueName, strText);
    }
    CWnd::OnDestroy();
}

void CFieldDlg::OnValueSetFocus() {
    SipShowIM(SIPF_ON);
}
