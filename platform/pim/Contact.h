// Contact: one contact of the store, filled through IContact's setters and
// stored by Save.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/pim/ComObject.h"
#include "platform/pim/ContactInterfaces.h"
#include "platform/pim/ContactRecord.h"
#include "platform/pim/ContactStore.h"

namespace vnr::pim {

class Contact final : public ComObject<IContact, IID_IContact> {
public:
    // A new, unsaved, empty contact; the caller holds its one reference.
    static IContact* Create(std::shared_ptr<ContactStore> store);

    // The store's own contact behind an item, with a reference the caller
    // releases; null for anything else.
    static Contact* FromItem(IDispatch* item);

    // Attributes
    // The contact's place in the store, once saved.
    std::optional<std::int64_t> Id();
    const std::shared_ptr<ContactStore>& Store() const { return m_store; }

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;

    // IContact
    VNR_ICONTACT_RESERVED_7_58(VNR_IMPLEMENT_RESERVED)
    HRESULT put_BusinessFaxNumber(LPCWSTR pwsz) override;
    HRESULT put_CompanyName(LPCWSTR pwsz) override;
    HRESULT put_Department(LPCWSTR pwsz) override;
    HRESULT put_Email1Address(LPCWSTR pwsz) override;
    HRESULT put_MobileTelephoneNumber(LPCWSTR pwsz) override;
    VNR_IMPLEMENT_RESERVED(64)
    HRESULT put_PagerNumber(LPCWSTR pwsz) override;
    HRESULT put_BusinessTelephoneNumber(LPCWSTR pwsz) override;
    HRESULT put_JobTitle(LPCWSTR pwsz) override;
    VNR_ICONTACT_RESERVED_68_78(VNR_IMPLEMENT_RESERVED)
    HRESULT put_WebPage(LPCWSTR pwsz) override;
    VNR_IMPLEMENT_RESERVED(80)
    HRESULT put_Title(LPCWSTR pwsz) override;
    HRESULT put_FirstName(LPCWSTR pwsz) override;
    HRESULT put_MiddleName(LPCWSTR pwsz) override;
    HRESULT put_LastName(LPCWSTR pwsz) override;
    HRESULT put_Suffix(LPCWSTR pwsz) override;
    VNR_ICONTACT_RESERVED_86_95(VNR_IMPLEMENT_RESERVED)
    HRESULT put_BusinessAddressStreet(LPCWSTR pwsz) override;
    HRESULT put_BusinessAddressCity(LPCWSTR pwsz) override;
    HRESULT put_BusinessAddressState(LPCWSTR pwsz) override;
    HRESULT put_BusinessAddressPostalCode(LPCWSTR pwsz) override;
    HRESULT put_BusinessAddressCountry(LPCWSTR pwsz) override;
    VNR_IMPLEMENT_RESERVED(101)
    HRESULT put_Categories(LPCWSTR pwsz) override;
    HRESULT put_Body(LPCWSTR pwsz) override;
    VNR_ICONTACT_RESERVED_104_106(VNR_IMPLEMENT_RESERVED)
    HRESULT Save() override;
    HRESULT Delete() override;

private:
    explicit Contact(std::shared_ptr<ContactStore> store) : m_store(std::move(store)) {}
    ~Contact() override = default;
    HRESULT Put(ContactProperty property, LPCWSTR pwsz);

    std::shared_ptr<ContactStore> m_store;
    std::mutex m_mutex;
    ContactRecord m_record;
    std::optional<std::int64_t> m_id;
};

}  // namespace vnr::pim
