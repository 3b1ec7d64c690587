// ContactCollection: the items of the contacts folder, where new contacts
// are made.
#pragma once

#include <memory>

#include "platform/pim/ComObject.h"
#include "platform/pim/ContactInterfaces.h"
#include "platform/pim/ContactStore.h"

namespace vnr::pim {

class ContactCollection final : public ComObject<IPOutlookItemCollection, IID_IPOutlookItemCollection> {
public:
    // One reference.
    static IPOutlookItemCollection* Create(std::shared_ptr<ContactStore> store);

    // IPOutlookItemCollection
    HRESULT Add(IDispatch** ppolItem) override;

private:
    explicit ContactCollection(std::shared_ptr<ContactStore> store) : m_store(std::move(store)) {}
    ~ContactCollection() override = default;

    std::shared_ptr<ContactStore> m_store;
};

}  // namespace vnr::pim
