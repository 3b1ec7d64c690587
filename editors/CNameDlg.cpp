#include "editors/CNameDlg.h"

#include <iterator>

#include "platform/registry/Registry.h"
#include "platform/shell/Shell.h"
#include "res/resource.h"
#include "store/CRegistry.h"

namespace {

// Each edit box and the value it shows, in the order they are read and saved.
struct NameField {
    int nID;
    LPCWSTR pszValueName;
};

constexpr NameField g_aNameFields[] = {
    {IDC_TITLE, u"Title"}, {IDC_FIRST, u"FName"},   {IDC_MIDDLE, u"MName"},
    {IDC_LAST, u"LName"},  {IDC_SUFFIX, u"Suffix"},
};

}  // namespace

CNameDlg::CNameDlg(CWnd* pParent) : CDialog(IDD_NAME, pParent) {}

CNameDlg::~CNameDlg() = default;

BEGIN_MESSAGE_MAP(CNameDlg, CDialog)
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_EN_SETFOCUS(IDC_TITLE, OnEditSetFocus)
ON_EN_SETFOCUS(IDC_FIRST, OnEditSetFocus)
ON_EN_SETFOCUS(IDC_MIDDLE, OnEditSetFocus)
ON_EN_SETFOCUS(IDC_LAST, OnEditSetFocus)
ON_EN_SETFOCUS(IDC_SUFFIX, OnEditSetFocus)
END_MESSAGE_MAP()

BOOL CNameDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    {
        CRegistry reg;
        for (const NameField& field : g_aNameFields) {
            SetDlgItemText(field.nID, reg.GetString(HKEY_CURRENT_USER, m_strCardKey, field.pszValueName));
        }
    }
    // The base dialog lowered the panel; names are typed, so it comes back up.
    SipShowIM(SIPF_ON);
    return TRUE;
}

void CNameDlg::OnClose() {
    Default();
}

// Every way of ending the editor passes here, so every way saves.
void CNameDlg::OnDestroy() {
    CString astrText[std::size(g_aNameFields)];
    for (size_t i = 0; i < std::size(g_aNameFields); i++) {
        GetDlgItemText(g_aNameFields[i].nID, astrText[i]);
    }
    {
        CRegistry reg;
        for (size_t i = 0; i < std::size(g_aNameFields); i++) {
            reg.SetString(HKEY_CURRENT_USER, m_strCardKey, g_aNameFields[i].pszValueName, astrText[i]);
        }
    }
    SipShowIM(SIPF_OFF);
    CWnd::OnDestroy();
}

void CNameDlg::OnEditSetFocus() {
    SipShowIM(SIPF_ON);
}
