/*
 * Opens the contact store at logon and hands out folders that share it. GetDefaultFolder yields a
 * folder only after Logon has succeeded. One mutex covers both, so no folder request sees a
 * half-finished logon.
 */
#include "platform/pim/Application.h"

#include <cstdio>
#include <string>

#include "platform/pim/DeviceFolder.h"
#include "platform/pim/Folder.h"

namespace vnr::pim {

HRESULT Application::CreateInstance(REFIID riid, void** ppv) {
    IPOutlookApp* application = new Application();
    // Success leaves two references, the creation one and the caller's. Release drops the first,
    // so a refused riid deletes the object here.
    const HRESULT hr = application->QueryInterface(riid, ppv);
    application->Release();
    return hr;
}

HRESULT Application::Logon(HWND /*hWnd*/) {
    std::lock_guard lock(m_mutex);
    // A repeated Logon keeps the open store; after a failed one m_store is null, so the next call
    // tries again.
    if (m_store) {
        return S_OK;
    }
    m_deviceFolder = DeviceFolder();
    std::string error;
    m_store = ContactStore::Open(m_deviceFolder, &error);
    if (!m_store) {
        std::fprintf(stderr, "velnora: contact store: %s\n", error.c_str());
        return E_FAIL;
    }
    return S_OK;
}

HRESULT Application::GetDefaultFolder(int olFolder, IFolder** ppIFolder) {
    if (ppIFolder == nullptr) {
        return E_POINTER;
    }
    *ppIFolder = nullptr;
    if (olFolder != olFolderContacts && olFolder != olFolderInfrared) {
        return E_INVALIDARG;
    }
    std::lock_guard lock(m_mutex);
    if (!m_store) {
        return E_FAIL;
    }
    *ppIFolder = Folder::Create(m_store, olFolder, m_deviceFolder);
    return S_OK;
}

}  // namespace vnr::pim
