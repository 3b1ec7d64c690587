#include "store/CRegistry.h"

#include <cstring>
#include <vector>

#include "platform/registry/Registry.h"

namespace {

const DWORD SUBKEY_NAME_CHARS = 260;
const DWORD VALUE_NAME_CHARS = 256;

BOOL IsHighSurrogate(WCHAR ch) {
    return ch >= 0xD800 && ch <= 0xDBFF;
}
BOOL IsLowSurrogate(WCHAR ch) {
    return ch >= 0xDC00 && ch <= 0xDFFF;
}

// The length to which a text of nLength units is cut to hold at most nMax
// units: one less when the cut would split a surrogate pair.
int CutLength(const WCHAR* pch, int nLength, int nMax) {
    if (nLength <= nMax) {
        return nLength;
    }
    if (nMax > 0 && IsHighSurrogate(pch[nMax - 1]) && IsLowSurrogate(pch[nMax])) {
        return nMax - 1;
    }
    return nMax;
}

BOOL OpenKey(HKEY hRoot, const CString& strPath, HKEY& hKey) {
    return RegOpenKeyExW(hRoot, strPath, 0, KEY_ALL_ACCESS, &hKey) == ERROR_SUCCESS;
}

// Reads a value into a buffer as large as the key's largest value, or 1024
// bytes (the stored form of a card value) when the key cannot say.
BOOL ReadValueData(HKEY hKey, const CString& strName, std::vector<BYTE>& abData) {
    DWORD cbMaxValue = 0;
    if (RegQueryInfoKeyW(hKey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &cbMaxValue, nullptr, nullptr) != ERROR_SUCCESS) {
        cbMaxValue = REG_STRING_BYTES;
    }
    // One spare byte keeps the pointer valid when the size is 0; the call is
    // still told the true size, so it never writes past it.
    abData.assign(cbMaxValue + 1, 0);
    DWORD cbData = cbMaxValue;
    if (RegQueryValueExW(hKey, strName, nullptr, nullptr, abData.data(), &cbData) != ERROR_SUCCESS) {
        abData.clear();
        return FALSE;
    }
    abData.resize(cbData < cbMaxValue ? cbData : cbMaxValue);
    return TRUE;
}

// The text of value data: up to its first null character, or to the end of
// the data when it holds none.
CString TextOfData(const std::vector<BYTE>& abData) {
    CString strText;
    for (size_t i = 0; i + 1 < abData.size(); i += 2) {
        const WCHAR ch = static_cast<WCHAR>(abData[i] | (abData[i + 1] << 8));
        if (ch == 0) {
            break;
        }
        strText += ch;
    }
    return strText;
}

}  // namespace

CRegistry::~CRegistry() = default;

// Paths and names are taken by value, as every caller of the class expects.
// NOLINTBEGIN(performance-unnecessary-value-param)

CString CRegistry::GetString(HKEY hRoot, CString strPath, CString strName) {
    HKEY hKey = nullptr;
    if (!OpenKey(hRoot, strPath, hKey)) {
        return CString();
    }
    std::vector<BYTE> abData;
    CString strText;
    if (ReadValueData(hKey, strName, abData)) {
        strText = TextOfData(abData);
    }
    RegCloseKey(hKey);

    WCHAR szBuffer[REG_READ_BUFFER_CHARS];
    const int nCopy = CutLength(strText, strText.GetLength(), REG_READ_BUFFER_CHARS - 1);
    std::memcpy(szBuffer, static_cast<const WCHAR*>(strText), static_cast<size_t>(nCopy) * sizeof(WCHAR));
    szBuffer[nCopy] = 0;
    return CString(szBuffer);
}

DWORD CRegistry::GetDword(HKEY hRoot, CString strPath, CString strName) {
    HKEY hKey = nullptr;
    if (!OpenKey(hRoot, strPath, hKey)) {
        return 0;
    }
    std::vector<BYTE> abData;
    DWORD dwValue = 0;
    if (ReadValueData(hKey, strName, abData)) {
        for (size_t i = 0; i < 4 && i < abData.size(); i++) {
            dwValue |= static_cast<DWORD>(abData[i]) << (8 * i);
        }
    }
    RegCloseKey(hKey);
    return dwValue;
}

void CRegistry::SetString(HKEY hRoot, CString strPath, CString strName, CString strValue) {
    HKEY hKey = nullptr;
    if (!OpenKey(hRoot, strPath, hKey)) {
        return;
    }
    BYTE abData[REG_STRING_BYTES] = {};
    const WCHAR* pch = strValue;
    const int nLength = CutLength(pch, strValue.GetLength(), REG_STRING_MAX_CHARS);
    for (size_t i = 0; i < static_cast<size_t>(nLength); i++) {
        abData[2 * i] = static_cast<BYTE>(pch[i] & 0xFF);
        abData[2 * i + 1] = static_cast<BYTE>(pch[i] >> 8);
    }
    RegDeleteValueW(hKey, strName);
    RegSetValueExW(hKey, strName, 0, REG_SZ, abData, REG_STRING_BYTES);
    RegCloseKey(hKey);
}

void CRegistry::SetDword(HKEY hRoot, CString strPath, CString strName, DWORD dwValue) {
    HKEY hKey = nullptr;
    if (!OpenKey(hRoot, strPath, hKey)) {
        return;
    }
    const BYTE abData[4] = {static_cast<BYTE>(dwValue), static_cast<BYTE>(dwValue >> 8),
                            static_cast<BYTE>(dwValue >> 16), static_cast<BYTE>(dwValue >> 24)};
    RegDeleteValueW(hKey, strName);
    RegSetValueExW(hKey, strName, 0, REG_DWORD, abData, sizeof(abData));
    RegCloseKey(hKey);
}

DWORD CRegistry::CountSubKeys(HKEY hRoot, CString strPath) {
    HKEY hKey = nullptr;
    if (!OpenKey(hRoot, strPath, hKey)) {
        return 0;
    }
    DWORD cSubKeys = 0;
    if (RegQueryInfoKeyW(hKey, nullptr, nullptr, nullptr, &cSubKeys, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        cSubKeys = 0;
    }
    RegCloseKey(hKey);
    return cSubKeys;
}

DWORD CRegistry::CountValues(HKEY hRoot, CString strPath) {
    HKEY hKey = nullptr;
    if (!OpenKey(hRoot, strPath, hKey)) {
        return 0;
    }
    DWORD cValues = 0;
    if (RegQueryInfoKeyW(hKey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &cValues, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        cValues = 0;
    }
    RegCloseKey(hKey);
    return cValues;
}

CString CRegistry::EnumSubKey(HKEY hRoot, CString strPath, DWORD dwIndex) {
    HKEY hKey = nullptr;
    if (!OpenKey(hRoot, strPath, hKey)) {
        return CString();
    }
    WCHAR szName[SUBKEY_NAME_CHARS] = {};
    DWORD cchName = SUBKEY_NAME_CHARS;
    CString strName;
    if (RegEnumKeyExW(hKey, dwIndex, szName, &cchName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        strName = CString(szName, static_cast<int>(cchName));
    }
    RegCloseKey(hKey);
    return strName;
}

CString CRegistry::EnumValue(HKEY hRoot, CString strPath, DWORD dwIndex) {
    HKEY hKey = nullptr;
    if (!OpenKey(hRoot, strPath, hKey)) {
        return CString();
    }
    WCHAR szName[VALUE_NAME_CHARS] = {};
    DWORD cchName = VALUE_NAME_CHARS;
    CString strName;
    if (RegEnumValueW(hKey, dwIndex, szName, &cchName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        strName = CString(szName, static_cast<int>(cchName));
    }
    RegCloseKey(hKey);
    return strName;
}

void CRegistry::RecreateKey(HKEY hRoot, CString strParent, CString strName) {
    HKEY hParent = nullptr;
    if (!OpenKey(hRoot, strParent, hParent)) {
        return;
    }
    RegDeleteKeyW(hParent, strName);
    HKEY hKey = nullptr;
    if (RegCreateKeyExW(hParent, strName, 0, nullptr, REG_OPTION_NON_VOLATILE, 0, nullptr, &hKey, nullptr) ==
        ERROR_SUCCESS) {
        RegCloseKey(hKey);
    }
    RegCloseKey(hParent);
}

void CRegistry::DeleteValue(HKEY hRoot, CString strPath, CString strName) {
    HKEY hKey = nullptr;
    if (!OpenKey(hRoot, strPath, hKey)) {
        return;
    }
    RegDeleteValueW(hKey, strName);
    RegCloseKey(hKey);
}

void CRegistry::DeleteKey(HKEY hRoot, CString strParent, CString strName) {
    HKEY hParent = nullptr;
    if (!OpenKey(hRoot, strParent, hParent)) {
        return;
    }
    RegDeleteKeyW(hParent, strName);
    RegCloseKey(hParent);
}
// NOLINTEND(performance-unnecessary-value-param)
