/*
 * Keeps a COM initialisation count for each thread and a process-wide table from class identifiers
 * to factories. CoCreateInstance refuses a thread whose count is zero, then looks up the class and
 * lets its factory make the object. The table is shared by all threads behind its own mutex, while
 * the count needs no lock because it is thread-local.
 */
#include "platform/pim/Com.h"

#include <map>
#include <mutex>
#include <tuple>

#include "platform/pim/Application.h"
#include "platform/pim/ContactInterfaces.h"

namespace {

struct ThreadState {
    // Successful CoInitializeEx calls not yet balanced; model has meaning only while this is above
    // zero.
    unsigned initialisations = 0;
    DWORD model = COINIT_MULTITHREADED;
};
thread_local ThreadState t_com;

// Strict ordering for the map: the three integer fields decide first, and the eight bytes of Data4
// break a tie. Two identifiers are the same key only when all four fields match.
struct GuidLess {
    bool operator()(const GUID& left, const GUID& right) const {
        return std::tie(left.Data1, left.Data2, left.Data3) <
                   std::tie(right.Data1, right.Data2, right.Data3) ||
               (std::tie(left.Data1, left.Data2, left.Data3) ==
                    std::tie(right.Data1, right.Data2, right.Data3) &&
                std::memcmp(left.Data4, right.Data4, sizeof left.Data4) < 0);
    }
};

class ClassTable {
public:
    ClassTable() { m_classes.emplace(CLSID_Application, &vnr::pim::Application::CreateInstance); }

    // Returns a copy, so the caller runs the factory after the lock is released; a factory may
    // therefore use the table itself, and a concurrent Replace cannot destroy the one being run.
    vnr::com::ClassFactory Find(REFCLSID rclsid) {
        std::lock_guard lock(m_mutex);
        const auto found = m_classes.find(rclsid);
        return found == m_classes.end() ? vnr::com::ClassFactory() : found->second;
    }
    vnr::com::ClassFactory Replace(REFCLSID rclsid, vnr::com::ClassFactory factory) {
        std::lock_guard lock(m_mutex);
        vnr::com::ClassFactory previous;
        // The old entry has to be erased first, since emplace leaves an existing key untouched.
        if (const auto found = m_classes.find(rclsid); found != m_classes.end()) {
            previous = std::move(found->second);
            m_classes.erase(found);
        }
        if (factory) {
            m_classes.emplace(rclsid, std::move(factory));
        }
        return previous;
    }

private:
    std::mutex m_mutex;
    std::map<CLSID, vnr::com::ClassFactory, GuidLess> m_classes;
};

// Built on first use, so registration works even from another file's static initialiser.
ClassTable& Classes() {
    static ClassTable table;
    return table;
}

}  // namespace

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
    if (pvReserved != nullptr || (dwCoInit != COINIT_MULTITHREADED && dwCoInit != COINIT_APARTMENTTHREADED)) {
        return E_INVALIDARG;
    }
    if (t_com.initialisations > 0) {
        // A refused model leaves the count alone, so that call must not be balanced by
        // CoUninitialize.
        if (t_com.model != dwCoInit) {
            return RPC_E_CHANGED_MODE;
        }
        ++t_com.initialisations;
        return S_FALSE;
    }
    t_com.initialisations = 1;
    t_com.model = dwCoInit;
    return S_OK;
}

void CoUninitialize() {
    // A surplus call is ignored; without the test the unsigned count would wrap and the thread
    // would pass as initialised. Back at zero, the thread may choose the other model.
    if (t_com.initialisations > 0) {
        --t_com.initialisations;
    }
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (t_com.initialisations == 0) {
        return CO_E_NOTINITIALIZED;
    }
    if (pUnkOuter != nullptr) {
        return CLASS_E_NOAGGREGATION;
    }
    // Every class of the platform is an in-process server.
    if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) {
        // The context is a bit mask: 0x5 (in-process or local) passes, 0x4 (local only) ends here.
        return REGDB_E_CLASSNOTREG;
    }
    const vnr::com::ClassFactory factory = Classes().Find(rclsid);
    if (!factory) {
        return REGDB_E_CLASSNOTREG;
    }
    const HRESULT hr = factory(riid, ppv);
    if (FAILED(hr)) {
        *ppv = nullptr;
    }
    return hr;
}

namespace vnr::com {

ClassFactory RegisterClassFactory(REFCLSID rclsid, ClassFactory factory) {
    return Classes().Replace(rclsid, std::move(factory));
}

}  // namespace vnr::com
