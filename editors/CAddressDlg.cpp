/*
 * Fills the address boxes from one card's registry key when the dialog opens, and writes them all
 * back when its window is destroyed. One table drives both passes, so a row added there is both
 * loaded and saved. The caller sets m_strCardKey before the dialog opens, because both passes look
 * under it. Focus in a box brings up the input panel, and closing the dialog puts it away.
 */
#include "editors/CAddressDlg.h"

#include "platform/registry/Registry.h"
#include "platform/shell/Shell.h"
#include "res/resource.h"
#include "store/CRegistry.h"

namespace {

// Each edit box and the value it shows, in the order they are read and saved.
struct AddressField {
    int nID;
    LPCWSTR pszValueName;
};

constexpr AddressField g_aAddressFields[] = {
    {IDC_ADDR_STREET1, u"StreetAddr1"},
    {IDC_ADDR_STREET2, u"StreetAddr2"},
    {IDC_ADDR_CITY, u"City"},
    {IDC_ADDR_STATE, u"State"},
    {IDC_ADDR_ZIP, u"Zip"},
    {IDC_ADDR_COUNTRY, u"Country"},
};

}  // namespace

CAddressDlg::CAddressDlg(CWnd* pParent) : CDialog(IDD_ADDRESS, pParent) {}

CAddressDlg::~CAddressDlg() = default;

// A box added to the table also needs its own focus entry here to raise the input panel.
BEGIN_MESSAGE_MAP(CAddressDlg, CDialog)
ON_WM_DESTROY()
ON_EN_SETFOCUS(IDC_ADDR_STREET1, OnEditSetFocus)
ON_EN_SETFOCUS(IDC_ADDR_STREET2, OnEditSetFocus)
ON_EN_SETFOCUS(IDC_ADDR_CITY, OnEditSetFocus)
ON_EN_SETFOCUS(IDC_ADDR_STATE, OnEditSetFocus)
ON_EN_SETFOCUS(IDC_ADDR_ZIP, OnEditSetFocus)
ON_EN_SETFOCUS(IDC_ADDR_COUNTRY, OnEditSetFocus)
END_MESSAGE_MAP()

BOOL CAddressDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CRegistry reg;
    for (const AddressField& field : g_aAddressFields) {
        SetDlgItemText(field.nID, reg.GetString(HKEY_CURRENT_USER, m_strCardKey, field.pszValueName));
    }
    return TRUE;
}

// Every way of ending the editor passes here, so every way saves.
void CAddressDlg::OnDestroy() {
    {
        CRegistry reg;
        // The boxes still exist at this point, as a window gets WM_DESTROY before its children do.
        // Each value is written, changed or not.
        for (const AddressField& field : g_aAddressFields) {
            CString strText;
            GetDlgItemText(field.nID, strText);
            reg.SetString(HKEY_CURRENT_USER, m_strCardKey, field.pszValueName, strText);
        }
    }
    SipShowIM(SIPF_OFF);
    CWnd::OnDestroy();
}

void CAddressDlg::OnEditSetFocus() {
    SipShowIM(SIPF_ON);
}
