// CString: the framework's UTF-16 string, held by value.
//
// Text in the handheld program is UTF-16 (char16_t); UTF-8 appears only at the
// edges (terminal, files, command line), through FromUtf8 and ToUtf8.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/WinTypes.h"

class CString {
public:
    // Construction
    CString() = default;
    CString(const WCHAR* psz);  // NOLINT(google-explicit-constructor): literals convert, as in the framework
    CString(const WCHAR* pch, int nLength);
    explicit CString(std::u16string_view text);

    // Attributes
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    WCHAR GetAt(int nIndex) const { return m_text.at(static_cast<size_t>(nIndex)); }
    operator const WCHAR*() const { return m_text.c_str(); }  // NOLINT(google-explicit-constructor)
    std::u16string_view View() const { return m_text; }

    // Operations
    CString& operator=(const WCHAR* psz);
    CString& operator+=(const CString& str);
    CString& operator+=(const WCHAR* psz);
    CString& operator+=(WCHAR ch);
    void Empty() { m_text.clear(); }

    int Compare(const WCHAR* psz) const;
    int CompareNoCase(const WCHAR* psz) const;

    int Find(WCHAR ch, int nStart = 0) const;
    // Index of the last occurrence of ch, or -1.
    int ReverseFind(WCHAR ch) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;

    // A writable buffer of at least nMinBufLength characters plus a terminator.
    // The string's contents are undefined until ReleaseBuffer.
    WCHAR* GetBuffer(int nMinBufLength);
    // Ends buffer access: nNewLength -1 takes the text up to the first null.
    void ReleaseBuffer(int nNewLength = -1);

    // Edges
    static CString FromUtf8(std::string_view utf8);
    std::string ToUtf8() const;

private:
    std::u16string m_text;
};

CString operator+(const CString& left, const CString& right);
CString operator+(const CString& left, const WCHAR* right);
CString operator+(const WCHAR* left, const CString& right);

bool operator==(const CString& left, const CString& right);
bool operator==(const CString& left, const WCHAR* right);
bool operator!=(const CString& left, const CString& right);
bool operator!=(const CString& left, const WCHAR* right);
bool operator<(const CString& left, const CString& right);
