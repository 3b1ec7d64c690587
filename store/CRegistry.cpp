#include "store/CRegistry.h"

#include <algorithm>
#include <iterator>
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

// A value's data, read into a buffer as large as the key's largest value, or
// 1024 bytes (the stored form of a card value) when the key cannot say. Card
// values fit the buffer on the stack; a larger value gets one on the heap.
class CValueData {
public:
    BOOL Read(HKEY hKey, const CString& strName) {
        DWORD cbMaxValue = 0;
        if (RegQueryInfoKeyW(hKey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &cbMaxValue, nullptr, nullptr) != ERROR_SUCCESS) {
            cbMaxValue = REG_STRING_BYTES;
        }
        m_pbData = m_abSmall;
        if (cbMaxValue > sizeof(m_abSmall)) {
            m_abLarge.assign(cbMaxValue, 0);
            m_pbData = m_abLarge.data();
        }
        // The call is told the true size, so it never writes past it.
        m_cbData = cbMaxValue;
        if (RegQueryValueExW(hKey, strName, nullptr, nullptr, m_pbData, &m_cbData) != ERROR_SUCCESS) {
            m_cbData = 0;
            return FALSE;
        }
        return TRUE;
    }
    const BYTE* Data() const { return m_pbData; }
    DWORD Size() const { return m_cbData; }

private:
    BYTE m_abSmall[REG_STRING_BYTES];  // filled by the read, and only as far as it says
    std::vector<BYTE> m_abLarge;
    BYTE* m_pbData = m_abSmall;
    DWORD m_cbData = 0;
};

WCHAR UnitAt(const BYTE* pbData, size_t i) {
    return static_cast<WCHAR>(pbData[2 * i] | (pbData[2 * i + 1] << 8));
}

// The text of value data: up to its first null character, or to the end of
// the data when it holds none, cut to nMax characters (never between the two
// halves of a surrogate pair). Built once, straight from the bytes.
CString TextOfData(const BYTE* pbData, DWORD cbData, int nMax) {
    const size_t cUnits = cbData / 2;
    size_t nLength = 0;
    while (nLength < cUnits && UnitAt(pbData, nLength) != 0) {
        nLength++;
    }
    if (nLength > static_cast<size_t>(nMax)) {
        nLength = static_cast<size_t>(nMax);
        if (nMax > 0 && IsHighSurrogate(UnitAt(pbData, nLength - 1)) &&
            IsLowSurrogate(UnitAt(pbData, nLength))) {
            nLength--;
        }
    }
    CString strText;
    if (nLength == 0) {
        return strText;
    }
    WCHAR* pch = strText.GetBuffer(static_cast<int>(nLength));
    for (size_t i = 0; i < nLength; i++) {
        pch[i] = UnitAt(pbData, i);
    }
    strText.ReleaseBuffer(static_cast<int>(nLength));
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
    CValueData data;
    const BOOL bRead = data.Read(hKey, strName);
    RegCloseKey(hKey);
    // The text goes through GetString's buffer of REG_READ_BUFFER_CHARS characters, terminator included.
    return bRead ? TextOfData(data.Data(), data.Size(), REG_READ_BUFFER_CHARS - 1) : CString();
}

DWORD CRegistry::GetDword(HKEY hRoot, CString strPath, CString strName) {
    HKEY hKey = nullptr;
    if (!OpenKey(hRoot, strPath, hKey)) {
        return 0;
    }
    CValueData data;
    DWORD dwValue = 0;
    if (data.Read(hKey, strName)) {
        for (DWORD i = 0; i < 4 && i < data.Size(); i++) {
            dwValue |= static_cast<DWORD>(data.Data()[i]) << (8 * i);
        }
    }
    RegCloseKey(hKey);
    return dwValue;
}

void ComposeStoredString(const CString& strValue, BYTE (&abData)[REG_STRING_BYTES]) {
    std::fill(std::begin(abData), std::end(abData), BYTE{0});
    const WCHAR* pch = strValue;
    const int nLength = CutLength(pch, strValue.GetLength(), REG_STRING_MAX_CHARS);
    for (size_t i = 0; i < static_cast<size_t>(nLength); i++) {
        abData[2 * i] = static_cast<BYTE>(pch[i] & 0xFF);
        abData[2 * i + 1] = static_cast<BYTE>(pch[i] >> 8);
    }
}

void CRegistry::SetString(HKEY hRoot, CString strPath, CString strName, CString strValue) {
    HKEY hKey = nullptr;
    if (!OpenKey(hRoot, strPath, hKey)) {
        return;
    }
    BYTE abData[REG_STRING_BYTES];
    ComposeStoredString(strValue, abData);
    // The removal and the write reach the registry together: a process killed
    // in between, or another one reading meanwhile, finds the old value or the
    // new one, never none, and the write is made durable once.
    vnr::registry::Transaction transaction;
    RegDeleteValueW(hKey, strName);
    RegSetValueExW(hKey, strName, 0, REG_SZ, abData, REG_STRING_BYTES);
    transaction.Commit();
    RegCloseKey(hKey);
}

void CRegistry::SetDword(HKEY hRoot, CString strPath, CString strName, DWORD dwValue) {
    HKEY hKey = nullptr;
    if (!OpenKey(hRoot, strPath, hKey)) {
        return;
    }
    const BYTE abData[4] = {static_cast<BYTE>(dwValue), static_cast<BYTE>(dwValue >> 8),
                            static_cast<BYTE>(dwValue >> 16), static_cast<BYTE>(dwValue >> 24)};
    // One transaction, as in SetString.
    vnr::registry::Transaction transaction;
    RegDeleteValueW(hKey, strName);
    RegSetValueExW(hKey, strName, 0, REG_DWORD, abData, sizeof(abData));
    transaction.Commit();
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
