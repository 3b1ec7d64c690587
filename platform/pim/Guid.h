// GUID, CLSID and IID: the 128-bit identifiers of classes and interfaces.
#pragma once

#include <cstring>

#include "platform/base/WinTypes.h"

// Data4 is a plain byte array, while the first three fields are integers in the machine's byte
// order.
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using CLSID = GUID;
using IID = GUID;
using REFGUID = const GUID&;
using REFCLSID = const CLSID&;
using REFIID = const IID&;

// Compares field by field, with memcmp for the byte array alone. CLSID and IID are aliases of
// GUID, so this one test serves them all.
inline bool IsEqualGUID(REFGUID left, REFGUID right) {
    return left.Data1 == right.Data1 && left.Data2 == right.Data2 && left.Data3 == right.Data3 &&
           std::memcmp(left.Data4, right.Data4, sizeof left.Data4) == 0;
}
inline bool IsEqualCLSID(REFCLSID left, REFCLSID right) {
    return IsEqualGUID(left, right);
}
inline bool IsEqualIID(REFIID left, REFIID right) {
    return IsEqualGUID(left, right);
}
inline bool operator==(REFGUID left, REFGUID right) {
    return IsEqualGUID(left, right);
}
