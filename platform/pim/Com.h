// COM activation on the platform: per-thread initialisation, HRESULT codes,
// IUnknown and IDispatch, and the class table that CoCreateInstance consults.
//
// Interfaces are single-inheritance structs of pure virtual functions without
// a virtual destructor, so that a method's place in the table is its place in
// the declarations (QueryInterface is 0). Places the platform does not
// implement are declared as Reserved<N> and answer E_NOTIMPL.
#pragma once

#include <functional>

#include "platform/base/WinTypes.h"
#include "platform/pim/Guid.h"

// HRESULT codes, with their documented values.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);

constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// Threading models of CoInitializeEx.
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// Class contexts of CoCreateInstance.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00020400-0000-0000-C000-000000000046}
inline constexpr IID IID_IDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Places 0 to 2.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

// Places 3 to 6; late binding is not offered, so all four are placeholders.
struct IDispatch : IUnknown {
    virtual HRESULT Reserved3() = 0;
    virtual HRESULT Reserved4() = 0;
    virtual HRESULT Reserved5() = 0;
    virtual HRESULT Reserved6() = 0;
};

// Initialises COM for the calling thread: S_OK the first time, S_FALSE when the
// thread is already initialised in the same model, RPC_E_CHANGED_MODE in the
// other model. Each success is balanced by one CoUninitialize.
HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
void CoUninitialize();

// Creates an object of a class in the class table and asks it for riid.
// *ppv is null whenever the result is a failure.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);

namespace vnr::com {

// Makes a new object and hands back its riid interface in *ppv (one reference),
// or a failure with *ppv null.
using ClassFactory = std::function<HRESULT(REFIID riid, void** ppv)>;

// Puts a class into the process's class table, replacing whatever was there
// under that identifier; returns what was replaced (empty if nothing). An
// empty factory removes the class. The contact store is in the table from the
// start.
ClassFactory RegisterClassFactory(REFCLSID rclsid, ClassFactory factory);

}  // namespace vnr::com
