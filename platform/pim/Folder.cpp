/*
 * Serves both folder kinds with one class, where m_olFolder decides which calls work: the contacts
 * folder hands out items, the infrared folder queues and sends. Contacts enter the queue in the
 * store through AddItemToInfraredFolder, and SendToInfrared later writes each one to the outbox as
 * a vCard and dequeues it.
 */
#include "platform/pim/Folder.h"

#include "platform/pim/Contact.h"
#include "platform/pim/ContactCollection.h"
#include "platform/pim/InfraredOutbox.h"
#include "platform/pim/OutboxFileName.h"
#include "platform/pim/VCard.h"

namespace vnr::pim {

IFolder* Folder::Create(std::shared_ptr<ContactStore> store, int olFolder,
                        std::filesystem::path deviceFolder) {
    return new Folder(std::move(store), olFolder, std::move(deviceFolder));
}

HRESULT Folder::get_Items(IPOutlookItemCollection** ppolItems) {
    if (ppolItems == nullptr) {
        return E_POINTER;
    }
    *ppolItems = nullptr;
    if (m_olFolder != olFolderContacts) {
        return E_NOTIMPL;
    }
    *ppolItems = ContactCollection::Create(m_store);
    return S_OK;
}

HRESULT Folder::AddItemToInfraredFolder(int olItem, IDispatch* polItem) {
    if (m_olFolder != olFolderInfrared) {
        return E_FAIL;
    }
    if (olItem != olContactItem) {
        return E_INVALIDARG;
    }
    if (polItem == nullptr) {
        return E_POINTER;
    }
    Contact* contact = Contact::FromItem(polItem);
    if (contact == nullptr) {
        return E_INVALIDARG;
    }
    // Only what the store holds can be sent: an unsaved contact has nothing yet.
    const std::optional<std::int64_t> id = contact->Id();
    // An id has meaning just within its own store, so a contact of another store could name a
    // different record here. Id and store are read before Release, which may end the contact's
    // life.
    const bool sameStore = contact->Store() == m_store;
    contact->Release();
    if (!sameStore) {
        return E_INVALIDARG;
    }
    return id && m_store->QueueForInfrared(*id) ? S_OK : E_FAIL;
}

HRESULT Folder::SendToInfrared() {
    if (m_olFolder != olFolderInfrared) {
        return E_FAIL;
    }
    const auto queue = m_store->InfraredQueue();
    if (!queue) {
        return E_FAIL;
    }
    const std::filesystem::path outbox = InfraredOutboxFolder(m_deviceFolder);
    // Each card is written before it is dequeued, so a failure cannot lose one. The first failure
    // ends the send; cards before it are already out and off the queue.
    for (const ContactStore::QueuedContact& queued : *queue) {
        const std::string name = WriteOutboxFile(outbox, OutboxFileStem(FormattedName(queued.contact)),
                                                 ComposeVCard(queued.contact));
        // What is not sent stays queued for the next send.
        if (name.empty() || !m_store->Dequeue(queued.seq)) {
            return E_FAIL;
        }
    }
    return S_OK;
}

}  // namespace vnr::pim
