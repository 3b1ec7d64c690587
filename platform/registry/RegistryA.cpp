/*
 * Gives the registry functions that take char text their bodies by binding each one to the shared
 * call template with char as the width. Status codes and output parameters come straight from the
 * template, so a change in behaviour belongs there and reaches the wide functions too. The
 * parameters left unnamed here are not passed on, so their values have no effect on the result.
 * Handles come from the same table as the wide functions use, so a key opened here can be used and
 * closed there.
 */
#include "platform/registry/RegistryCalls.h"

using namespace vnr::registry;

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return OpenKeyCall<char>(hKey, lpSubKey, samDesired, phkResult);
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD dwOptions, REGSAM samDesired,
                     SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
    return CreateKeyCall<char>(hKey, lpSubKey, dwOptions, samDesired, phkResult, lpdwDisposition);
}

// The maximum name lengths come back in UTF-8 bytes, which for the same key can be larger than the
// UTF-16 counts of the wide call.
LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                      LPDWORD lpcchMaxSubKeyLen, LPDWORD lpcchMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcchMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      PFILETIME lpftLastWriteTime) {
    return QueryInfoKeyCall<char>(hKey, lpClass, lpcchClass, lpReserved, lpcSubKeys, lpcchMaxSubKeyLen,
                                  lpcchMaxClassLen, lpcValues, lpcchMaxValueNameLen, lpcbMaxValueLen,
                                  lpcbSecurityDescriptor, lpftLastWriteTime);
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
    return QueryValueCall<char>(hKey, lpValueName, lpReserved, lpType, lpData, lpcbData);
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    return SetValueCall<char>(hKey, lpValueName, dwType, lpData, cbData);
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    return DeleteValueCall<char>(hKey, lpValueName);
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    return DeleteKeyCall<char>(hKey, lpSubKey);
}

// On success lpcchName holds the byte count without the terminator, but on ERROR_MORE_DATA it
// holds the count with it.
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    return EnumKeyCall<char>(hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass,
                             lpftLastWriteTime);
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    return EnumValueCall<char>(hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpType, lpData,
                               lpcbData);
}
