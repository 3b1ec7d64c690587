// Folder: the contacts folder or the infrared folder of an opened store.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/pim/BeamTarget.h"
#include "platform/pim/ComObject.h"
#include "platform/pim/ContactInterfaces.h"
#include "platform/pim/ContactStore.h"

namespace vnr::pim {

class Folder final : public ComObject<IFolder, IID_IFolder> {
public:
    // olFolder is olFolderContacts or olFolderInfrared; one reference.
    static IFolder* Create(std::shared_ptr<ContactStore> store, int olFolder,
                           std::filesystem::path deviceFolder);

    // IFolder
    HRESULT get_Items(IPOutlookItemCollection** ppolItems) override;
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT Reserved9() override { return E_NOTIMPL; }
    HRESULT AddItemToInfraredFolder(int olItem, IDispatch* polItem) override;
    HRESULT SendToInfrared() override;

private:
    Folder(std::shared_ptr<ContactStore> store, int olFolder, std::filesystem::path deviceFolder)
        : m_store(std::move(store)), m_olFolder(olFolder), m_deviceFolder(std::move(deviceFolder)) {}
    ~Folder() override = default;

    // The send to another device, with the shell's notice while it runs.
    HRESULT SendToDevice(const std::vector<ContactStore::QueuedContact>& queue,
                         const SettledBeamTarget& settled);

    std::shared_ptr<ContactStore> m_store;
    int m_olFolder;
    std::filesystem::path m_deviceFolder;
};

}  // namespace vnr::pim
