/*
 * Serves either the contacts or the infrared folder of one store, and each call first checks that
 * it suits the kind given at creation. Adding an item only queues its id in the store. Sending
 * reads the queue, turns each contact into a vCard file and dequeues it once that file is written,
 * either straight into an outbox folder or by way of the unsent folder to another device.
 */
#include "platform/pim/Folder.h"

#include "platform/base/Utf.h"
#include "platform/pim/BeamSend.h"
#include "platform/pim/BeamTarget.h"
#include "platform/pim/Contact.h"
#include "platform/pim/ContactCollection.h"
#include "platform/pim/InfraredOutbox.h"
#include "platform/pim/OutboxFileName.h"
#include "platform/pim/VCard.h"
#include "platform/shell/ShellNotice.h"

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
    // Id and store are both read before Release, after which the pointer must not be used. Ids
    // count per store, so an id from another store could name a different contact here.
    const bool sameStore = contact->Store() == m_store;
    contact->Release();
    if (!sameStore) {
        return E_INVALIDARG;
    }
    // E_FAIL covers a contact never saved, one deleted since, and a database error alike.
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
    const SettledBeamTarget settled = SettleBeamTarget(m_deviceFolder);
    // A missing target takes this path too: the cards are then saved in the unsent folder and the
    // problem is shown as the notice.
    if (!settled.target || settled.target->kind != BeamTarget::Kind::Folder) {
        return SendToDevice(*queue, settled);
    }
    const std::filesystem::path outbox = settled.target->folder;
    // The file is written before the entry is dequeued, so a stop in between repeats a card
    // instead of losing it. If the second of three writes fails, the first is out of the queue and
    // the other two remain.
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

namespace vnr::pim {

// Each card is kept in the unsent folder before it goes, so that a send that
// fails, or a program that dies while it runs, loses nothing; a card sent is
// removed from there.
HRESULT Folder::SendToDevice(const std::vector<ContactStore::QueuedContact>& queue,
                             const SettledBeamTarget& settled) {
    const std::filesystem::path unsent = UnsentFolder(m_deviceFolder);
    std::vector<std::filesystem::path> files;
    for (const ContactStore::QueuedContact& queued : queue) {
        const std::string name = WriteOutboxFile(unsent, OutboxFileStem(FormattedName(queued.contact)),
                                                 ComposeVCard(queued.contact));
        if (name.empty() || !m_store->Dequeue(queued.seq)) {
            return E_FAIL;
        }
        files.push_back(unsent / name);
    }
    // With nothing queued the call succeeds without showing a notice, even when no target was
    // settled.
    if (files.empty()) {
        return S_OK;
    }
    // The callback returns only the notice text, so the result comes out through this captured
    // flag, which is read after RunWithNotice returns.
    bool allSent = true;
    const std::u16string beaming = settled.target ? BeamingNotice(*settled.target) : u"Beaming...";
    vnr::shell::RunWithNotice(beaming, [&]() -> std::u16string {
        if (!settled.target) {
            allSent = false;
            return Utf8ToUtf16(settled.problem);
        }
        // Holds the first success text until a failure replaces it; later failures replace that,
        // later successes do not. Sent, failed A, failed B, sent ends with B's text.
        std::u16string notice;
        for (const std::filesystem::path& file : files) {
            const BeamOutcome outcome = SendBeamFile(*settled.target, file);
            if (outcome.sent) {
                // The card has already gone out, so failing to delete its file does not count as a
                // failed send.
                std::error_code ignored;
                std::filesystem::remove(file, ignored);
            } else {
                allSent = false;
            }
            // A failure is what the owner is told, over any success.
            if (notice.empty() || !outcome.sent) {
                notice = outcome.notice;
            }
        }
        return notice;
    });
    return allSent ? S_OK : E_FAIL;
}

}  // namespace vnr::pim
