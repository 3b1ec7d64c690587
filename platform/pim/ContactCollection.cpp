#include "platform/pim/ContactCollection.h"

#include "platform/pim/Contact.h"

namespace vnr::pim {

IPOutlookItemCollection* ContactCollection::Create(std::shared_ptr<ContactStore> store) {
    return new ContactCollection(std::move(store));
}

// The new contact is not in the store until it is saved.
HRESULT ContactCollection::Add(IDispatch** ppolItem) {
    if (ppolItem == nullptr) {
        return E_POINTER;
    }
    *ppolItem = Contact::Create(m_store);
    return S_OK;
}

}  // namespace vnr::pim
