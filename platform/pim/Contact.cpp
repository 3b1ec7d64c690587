/*
 * Collects a contact's properties in memory and writes them to the store on Save. m_id links the
 * object to its stored row: empty means unsaved, so Save inserts, and once set, Save updates that
 * row. The setters, Id, Save and Delete take the same mutex, which is not recursive, so none of
 * them may call another while holding it. A private interface identifier lets the store's code
 * recognise its own contacts behind a plain IDispatch.
 */
#include "platform/pim/Contact.h"

namespace vnr::pim {

namespace {

// Asked for by the store itself, to know its own contacts from other objects.
// {58F59F5B-6AF4-437F-8A5C-AF9A7F7860F8}
constexpr IID IID_StoreContact = {
    0x58F59F5B, 0x6AF4, 0x437F, {0x8A, 0x5C, 0xAF, 0x9A, 0x7F, 0x78, 0x60, 0xF8}};

using P = ContactProperty;

}  // namespace

// The new object starts with a count of one, which passes to the caller. Its shared pointer keeps
// the store alive as long as the contact exists.
IContact* Contact::Create(std::shared_ptr<ContactStore> store) {
    return new Contact(std::move(store));
}

// Foreign objects answer the private identifier with a failure and so give null. On success
// QueryInterface has already added the reference that the caller must release.
Contact* Contact::FromItem(IDispatch* item) {
    void* object = nullptr;
    if (item == nullptr || FAILED(item->QueryInterface(IID_StoreContact, &object))) {
        return nullptr;
    }
    // Valid only because QueryInterface stores a Contact pointer for this identifier; both places
    // must keep the same type.
    return static_cast<Contact*>(object);
}

std::optional<std::int64_t> Contact::Id() {
    std::lock_guard lock(m_mutex);
    return m_id;
}

HRESULT Contact::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject != nullptr && IsEqualIID(riid, IID_StoreContact)) {
        *ppvObject = this;
        AddRef();
        return S_OK;
    }
    // The base class answers for IUnknown, IDispatch and IContact, and rejects a null ppvObject.
    return ComObject::QueryInterface(riid, ppvObject);
}

// A null text is the empty text.
HRESULT Contact::Put(ContactProperty property, LPCWSTR pwsz) {
    // Only the record in memory changes; a later value for the same property replaces the earlier
    // one.
    std::lock_guard lock(m_mutex);
    m_record[property] = pwsz != nullptr ? std::u16string(pwsz) : std::u16string();
    return S_OK;
}

// This and the following setters differ only in the key they pass to Put. Their S_OK means the
// text was taken, not that it was stored.
HRESULT Contact::put_BusinessFaxNumber(LPCWSTR pwsz) {
    return Put(P::BusinessFaxNumber, pwsz);
}
HRESULT Contact::put_CompanyName(LPCWSTR pwsz) {
    return Put(P::CompanyName, pwsz);
}
HRESULT Contact::put_Department(LPCWSTR pwsz) {
    return Put(P::Department, pwsz);
}
HRESULT Contact::put_Email1Address(LPCWSTR pwsz) {
    return Put(P::Email1Address, pwsz);
}
HRESULT Contact::put_MobileTelephoneNumber(LPCWSTR pwsz) {
    return Put(P::MobileTelephoneNumber, pwsz);
}
HRESULT Contact::put_PagerNumber(LPCWSTR pwsz) {
    return Put(P::PagerNumber, pwsz);
}
HRESULT Contact::put_BusinessTelephoneNumber(LPCWSTR pwsz) {
    return Put(P::BusinessTelephoneNumber, pwsz);
}
HRESULT Contact::put_JobTitle(LPCWSTR pwsz) {
    return Put(P::JobTitle, pwsz);
}
HRESULT Contact::put_WebPage(LPCWSTR pwsz) {
    return Put(P::WebPage, pwsz);
}
HRESULT Contact::put_Title(LPCWSTR pwsz) {
    return Put(P::Title, pwsz);
}
HRESULT Contact::put_FirstName(LPCWSTR pwsz) {
    return Put(P::FirstName, pwsz);
}
HRESULT Contact::put_MiddleName(LPCWSTR pwsz) {
    return Put(P::MiddleName, pwsz);
}
HRESULT Contact::put_LastName(LPCWSTR pwsz) {
    return Put(P::LastName, pwsz);
}
HRESULT Contact::put_Suffix(LPCWSTR pwsz) {
    return Put(P::Suffix, pwsz);
}
HRESULT Contact::put_BusinessAddressStreet(LPCWSTR pwsz) {
    return Put(P::BusinessAddressStreet, pwsz);
}
HRESULT Contact::put_BusinessAddressCity(LPCWSTR pwsz) {
    return Put(P::BusinessAddressCity, pwsz);
}
HRESULT Contact::put_BusinessAddressState(LPCWSTR pwsz) {
    return Put(P::BusinessAddressState, pwsz);
}
HRESULT Contact::put_BusinessAddressPostalCode(LPCWSTR pwsz) {
    return Put(P::BusinessAddressPostalCode, pwsz);
}
HRESULT Contact::put_BusinessAddressCountry(LPCWSTR pwsz) {
    return Put(P::BusinessAddressCountry, pwsz);
}
HRESULT Contact::put_Categories(LPCWSTR pwsz) {
    return Put(P::Categories, pwsz);
}
HRESULT Contact::put_Body(LPCWSTR pwsz) {
    return Put(P::Body, pwsz);
}

HRESULT Contact::Save() {
    std::lock_guard lock(m_mutex);
    if (m_id) {
        // A contact deleted meanwhile by someone else is not brought back.
        return m_store->Update(*m_id, m_record) ? S_OK : E_FAIL;
    }
    // A failed insert leaves m_id empty, so the contact still counts as unsaved and a later Save
    // inserts again.
    m_id = m_store->Insert(m_record);
    return m_id ? S_OK : E_FAIL;
}

// An unsaved contact has nothing in the store to remove.
HRESULT Contact::Delete() {
    std::lock_guard lock(m_mutex);
    if (!m_id) {
        return S_OK;
    }
    // On failure m_id stays set, so Delete can be repeated.
    if (!m_store->Remove(*m_id)) {
        return E_FAIL;
    }
    // The record keeps its texts, so a Save after this inserts the contact as a new one instead of
    // updating the removed row.
    m_id.reset();
    return S_OK;
}

}  // namespace vnr::pim
