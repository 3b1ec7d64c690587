#include "beam/CCardBeamer.h"

#include "platform/pim/ContactInterfaces.h"
#include "platform/registry/Registry.h"
#include "store/CRegistry.h"

BEGIN_MESSAGE_MAP(CCardBeamer, CWnd)
END_MESSAGE_MAP()

namespace {

using PFNPUT = HRESULT (IContact::*)(LPCWSTR);

// One contact property: its setter and how its text is made, as
// szBefore + value 1 + szBetween + value 2 (a null value name reads nothing).
struct BEAMPROPERTY {
    PFNPUT pfnPut;
    LPCWSTR szBefore;
    LPCWSTR szValue1;
    LPCWSTR szBetween;
    LPCWSTR szValue2;
};

// In the order of setting.
const BEAMPROPERTY c_aProperties[] = {
    {&IContact::put_Title, u"", u"Title", u"", nullptr},
    {&IContact::put_FirstName, u"", u"FName", u"", nullptr},
    {&IContact::put_MiddleName, u"", u"MName", u"", nullptr},
    {&IContact::put_LastName, u"", u"LName", u"", nullptr},
    {&IContact::put_Suffix, u"", u"Suffix", u"", nullptr},
    {&IContact::put_JobTitle, u"", u"Position", u"", nullptr},
    {&IContact::put_Department, u"", u"Department", u"", nullptr},
    {&IContact::put_CompanyName, u"", u"Company", u"", nullptr},
    {&IContact::put_BusinessTelephoneNumber, u"", u"Telephone", u" x", u"TelephoneExt"},
    {&IContact::put_BusinessFaxNumber, u"", u"Fax", u" x", u"FaxExt"},
    {&IContact::put_MobileTelephoneNumber, u"", u"Mobile", u"", nullptr},
    {&IContact::put_PagerNumber, u"", u"Pager", u"", nullptr},
    {&IContact::put_BusinessAddressStreet, u"", u"StreetAddr1", u"\r", u"StreetAddr2"},
    {&IContact::put_BusinessAddressCity, u"", u"City", u"", nullptr},
    {&IContact::put_BusinessAddressState, u"", u"State", u"", nullptr},
    {&IContact::put_BusinessAddressPostalCode, u"", u"Zip", u"", nullptr},
    {&IContact::put_BusinessAddressCountry, u"", u"Country", u"", nullptr},
    {&IContact::put_Email1Address, u"", u"Email", u"", nullptr},
    {&IContact::put_WebPage, u"", u"Website", u"", nullptr},
    {&IContact::put_Body, u"\"", u"Slogans", u"\"\r", u"Certifications"},
    {&IContact::put_Categories, u"Velnora", nullptr, u"", nullptr},
};

// A step that must yield an interface has done so only when it succeeded
// and handed back a pointer. The pointer is read after the call has returned.
BOOL Obtained(HRESULT hr, const void* pInterface) {
    return SUCCEEDED(hr) && pInterface != nullptr;
}

}  // namespace

// Sets the contact's properties in table order, each text read afresh from
// the card and held in strText while its setter runs.
void CCardBeamer::SetProperties(CRegistry& reg, CString& strText, IContact* pContact) {
    for (const BEAMPROPERTY& property : c_aProperties) {
        strText = property.szBefore;
        if (property.szValue1 != nullptr) {
            strText += reg.GetString(HKEY_CURRENT_USER, m_strCardKey, property.szValue1);
        }
        strText += property.szBetween;
        if (property.szValue2 != nullptr) {
            strText += reg.GetString(HKEY_CURRENT_USER, m_strCardKey, property.szValue2);
        }
        (pContact->*property.pfnPut)(strText);
    }
}

CCardBeamer::CCardBeamer() = default;

CCardBeamer::~CCardBeamer() = default;

void CCardBeamer::Beam() {
    CRegistry reg;
    CString strText;
    IPOutlookApp* pApp = nullptr;
    IFolder* pContacts = nullptr;
    IPOutlookItemCollection* pItems = nullptr;
    IContact* pContact = nullptr;
    IFolder* pInfrared = nullptr;

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HRESULT hr = CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                                  reinterpret_cast<LPVOID*>(&pApp));
    BOOL bGoOn = Obtained(hr, pApp);
    if (bGoOn) {
        pApp->Logon(nullptr);
        hr = pApp->GetDefaultFolder(olFolderContacts, &pContacts);
        bGoOn = Obtained(hr, pContacts);
    }
    if (bGoOn) {
        hr = pContacts->get_Items(&pItems);
        bGoOn = Obtained(hr, pItems);
    }
    if (bGoOn) {
        hr = pItems->Add(reinterpret_cast<IDispatch**>(&pContact));
        bGoOn = Obtained(hr, pContact);
    }
    if (bGoOn) {
        SetProperties(reg, strText, pContact);
        pContact->Save();
        hr = pApp->GetDefaultFolder(olFolderInfrared, &pInfrared);
        bGoOn = Obtained(hr, pInfrared);
    }
    if (bGoOn) {
        pInfrared->AddItemToInfraredFolder(olContactItem, pContact);
        pInfrared->SendToInfrared();
    }

    // Clean-up, whatever failed: a saved contact is deleted even when the
    // infrared folder could not be had, so no trace of the beam stays.
    if (pInfrared != nullptr) {
        pInfrared->Release();
    }
    if (pContact != nullptr) {
        pContact->Delete();
        pContact->Release();
    }
    if (pContacts != nullptr) {
        pContacts->Release();
    }
    if (pItems != nullptr) {
        pItems->Release();
    }
    if (pApp != nullptr) {
        pApp->Release();
    }
}
