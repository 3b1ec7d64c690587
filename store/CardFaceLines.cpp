/*
 * Holds the table that ties each label of the card face to its prefix, separator and registry
 * value names, and builds a line's text from one table row. The card's values are read afresh
 * through CRegistry on each call, so nothing is cached here.
 */
#include "store/CardFaceLines.h"

#include "platform/registry/Registry.h"
#include "res/resource.h"

const CardFaceLine g_aCardFaceLines[CARD_FACE_LINES] = {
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

CString ComposeCardFaceLine(const CardFaceLine& line, CRegistry& reg, const CString& strCardKey) {
    CString strText = line.pszPrefix;
    // Unused name slots are null and end the loop early; the street line fills all six, so there
    // only the bound stops it.
    for (int i = 0; i < CARD_LINE_MAX_VALUES && line.aszValueNames[i] != nullptr; ++i) {
        if (i > 0) {
            strText += line.pszSeparator;
        }
        strText += reg.GetString(HKEY_CURRENT_USER, strCardKey, line.aszValueNames[i]);
    }
    return strText;
}
