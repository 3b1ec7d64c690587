#include "app/CCardDlg.h"
#include "platform/framework/CPaintDC.h"
#include "platform/registry/Registry.h"
#include "res/resource.h"
#include "store/CRegistry.h"

namespace {

constexpr int kMaxLineValues = 6;

// One line of the card face: its prefix, then its values joined by the
// separator, nothing trimmed and no empty part skipped.
struct CardLine {
    int nID;
    LPCWSTR pszPrefix;
    LPCWSTR pszSeparator;
    LPCWSTR aszValueNames[kMaxLineValues];
};

constexpr CardLine g_aCardLines[] = {
    {IDC_NAME, u"Name: ", u" ", {u"Title", u"FName", u"MName", u"LName", u"Suffix"}},
    {IDC_POSITION, u"Position: ", u"", {u"Position"}},
    {IDC_COMPANY, u"Company: ", u"", {u"Company"}},
    {IDC_DEPARTMENT, u"Department: ", u"", {u"Department"}},
    {IDC_TELEPHONE, u"Telephone: ", u" x: ", {u"Telephone", u"TelephoneExt"}},
    {IDC_MOBILE, u"Mobile: ", u"", {u"Mobile"}},
    {IDC_EMAIL, u"Email: ", u"", {u"Email"}},
    {IDC_FAX, u"Fax: ", u" x: ", {u"Fax", u"FaxExt"}},
    {IDC_PAGER, u"Pager: ", u"", {u"Pager"}},
    {IDC_WEBSITE, u"Web Site: ", u"", {u"Website"}},
    {IDC_STREET,
     u"Street Addr: ",
     u"\n",
     {u"StreetAddr1", u"StreetAddr2", u"City", u"State", u"Zip", u"Country"}},
    {IDC_CERTIFICATIONS, u"Certifications: ", u"", {u"Certifications"}},
    {IDC_SLOGANS, u"Slogans: ", u"", {u"Slogans"}},
};

}  // namespace

// Nothing is cached: every fill reads all 24 values, one line at a time.
void CCardDlg::FillCardFace() {
    CRegistry reg;
    for (const CardLine& line : g_aCardLines) {
        CString strText = line.pszPrefix;
        for (int i = 0; i < kMaxLineValues && line.aszValueNames[i] != nullptr; ++i) {
            if (i > 0) {
                strText += line.pszSeparator;
            }
            strText += reg.GetString(HKEY_CURRENT_USER, m_strCardKey, line.aszValueNames[i]);
        }
        SetDlgItemText(line.nID, strText);
    }
}

// Editors write straight into the card store, so every paint refills the
// lines from it; the lines then paint themselves.
void CCardDlg::OnPaint() {
    CPaintDC dc(this);
    FillCardFace();
}
