// The launcher on a desktop whose user may read HKEY_LOCAL_MACHINE but not
// write it: the registry here answers a request for any right beyond reading
// with ERROR_ACCESS_DENIED, and holds the one App Paths value, taken from
// VNR_FAKE_APPMGR. With VNR_FAKE_INFO_FAILS set, RegQueryInfoKeyA fails and
// fills nothing, while the value itself can still be read.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/desktop/Desktop.h"
#include "platform/registry/Registry.h"

namespace {

const char kAppPaths[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAPPMGR.EXE";
HKEY const kOpenKey = reinterpret_cast<HKEY>(std::uintptr_t{0x1234});

std::string Value() {
    const char* value = std::getenv("VNR_FAKE_APPMGR");
    return value != nullptr ? std::string(value) + '\0' : std::string();
}

}  // namespace

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    if (hKey != HKEY_LOCAL_MACHINE || lpSubKey == nullptr || std::strcmp(lpSubKey, kAppPaths) != 0) {
        return ERROR_FILE_NOT_FOUND;
    }
    if ((samDesired & ~KEY_READ) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    *phkResult = kOpenKey;
    return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyA(HKEY hKey, LPSTR, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD lpcValues,
                      LPDWORD, LPDWORD lpcbMaxValueLen, LPDWORD, PFILETIME) {
    if (hKey != kOpenKey) {
        return ERROR_INVALID_HANDLE;
    }
    if (std::getenv("VNR_FAKE_INFO_FAILS") != nullptr) {
        return ERROR_REGISTRY_IO_FAILED;
    }
    if (lpcValues != nullptr) {
        *lpcValues = 1;
    }
    if (lpcbMaxValueLen != nullptr) {
        *lpcbMaxValueLen = static_cast<DWORD>(Value().size());
    }
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
    if (hKey != kOpenKey) {
        return ERROR_INVALID_HANDLE;
    }
    if (lpValueName != nullptr && lpValueName[0] != '\0') {
        return ERROR_FILE_NOT_FOUND;
    }
    const std::string value = Value();
    if (*lpcbData < value.size()) {
        *lpcbData = static_cast<DWORD>(value.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(lpData, value.data(), value.size());
    *lpcbData = static_cast<DWORD>(value.size());
    *lpType = REG_SZ;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
    return hKey == kOpenKey ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

int main() {
    return WinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
}
