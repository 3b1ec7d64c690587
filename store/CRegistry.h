// CRegistry: the registry access class of the card store.
//
// Stateless: every operation opens its key, does one thing and closes it, so a
// CRegistry on the stack leaves no handle behind. Nothing is reported; a
// missing key or value yields empty text, 0 or no effect.
#pragma once

#include "platform/base/CObject.h"
#include "platform/base/CString.h"
#include "platform/base/WinTypes.h"

class CRegistry : public CObject {
public:
    CRegistry() = default;
    ~CRegistry() override;

    // Operations (the order is the order of the virtual table)
    virtual CString GetString(HKEY hRoot, CString strPath, CString strName);
    virtual DWORD GetDword(HKEY hRoot, CString strPath, CString strName);
    virtual void SetString(HKEY hRoot, CString strPath, CString strName, CString strValue);
    virtual void SetDword(HKEY hRoot, CString strPath, CString strName, DWORD dwValue);
    virtual DWORD CountSubKeys(HKEY hRoot, CString strPath);
    virtual DWORD CountValues(HKEY hRoot, CString strPath);
    virtual CString EnumSubKey(HKEY hRoot, CString strPath, DWORD dwIndex);
    virtual CString EnumValue(HKEY hRoot, CString strPath, DWORD dwIndex);
    virtual void RecreateKey(HKEY hRoot, CString strParent, CString strName);
    virtual void DeleteValue(HKEY hRoot, CString strPath, CString strName);
    virtual void DeleteKey(HKEY hRoot, CString strParent, CString strName);
};

// Every string value is stored in exactly this many bytes: the text, its
// terminator, zero bytes to the end.
constexpr DWORD REG_STRING_BYTES = 1024;
// The longest text a stored value holds (the terminator takes the last unit).
constexpr int REG_STRING_MAX_CHARS = REG_STRING_BYTES / sizeof(WCHAR) - 1;
// GetString's text buffer holds this many characters, terminator included.
constexpr int REG_READ_BUFFER_CHARS = 1024;

// The stored form of a text, as SetString writes it: its UTF-16LE units, cut
// to REG_STRING_MAX_CHARS (never inside a surrogate pair), the terminator
// and zero bytes to the end.
void ComposeStoredString(const CString& strValue, BYTE (&abData)[REG_STRING_BYTES]);
