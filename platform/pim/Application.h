// Application: the contact store's application object, the class that
// CoCreateInstance makes for CLSID_Application.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/pim/ComObject.h"
#include "platform/pim/ContactInterfaces.h"
#include "platform/pim/ContactStore.h"

namespace vnr::pim {

class Application final : public ComObject<IPOutlookApp, IID_IPOutlookApp> {
public:
    // The class factory: a new application object asked for riid.
    static HRESULT CreateInstance(REFIID riid, void** ppv);

    // IPOutlookApp
    // Opens contacts.db of the device folder.
    HRESULT Logon(HWND hWnd) override;
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT Reserved9() override { return E_NOTIMPL; }
    // Fails until Logon has opened the store.
    HRESULT GetDefaultFolder(int olFolder, IFolder** ppIFolder) override;

private:
    Application() = default;
    ~Application() override = default;

    std::mutex m_mutex;
    std::filesystem::path m_deviceFolder;
    std::shared_ptr<ContactStore> m_store;
};

}  // namespace vnr::pim
