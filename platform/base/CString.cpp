/*
 * Keeps the text in one std::u16string and builds the string operations on views of it. A null
 * pointer counts as empty text throughout. Left, Right and Mid clamp counts and positions that are
 * out of range, while Find answers -1 for such a start. GetBuffer lends out the string's own
 * storage, so ReleaseBuffer has to follow to set the real length.
 */
#include "platform/base/CString.h"

#include <algorithm>

#include "platform/base/Utf.h"

namespace {

std::u16string_view ViewOf(const WCHAR* psz) {
    return psz == nullptr ? std::u16string_view{} : std::u16string_view{psz};
}

int Clamp(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

}  // namespace

CString::CString(const WCHAR* psz) : m_text(ViewOf(psz)) {}

// Takes exactly nLength units, embedded zeros included, so pch must have that many to read.
CString::CString(const WCHAR* pch, int nLength)
    : m_text(pch == nullptr || nLength <= 0 ? std::u16string{}
                                            : std::u16string(pch, static_cast<size_t>(nLength))) {}

CString::CString(std::u16string_view text) : m_text(text) {}

CString& CString::operator=(const WCHAR* psz) {
    m_text.assign(ViewOf(psz));
    return *this;
}

CString& CString::operator+=(const CString& str) {
    m_text += str.m_text;
    return *this;
}

CString& CString::operator+=(const WCHAR* psz) {
    m_text += ViewOf(psz);
    return *this;
}

CString& CString::operator+=(WCHAR ch) {
    m_text += ch;
    return *this;
}

int CString::Compare(const WCHAR* psz) const {
    // The order is that of the unit values, with no locale involved; the library's result may be
    // any positive or negative number, hence the reduction to -1, 0 or 1.
    const int order = std::u16string_view{m_text}.compare(ViewOf(psz));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int CString::CompareNoCase(const WCHAR* psz) const {
    // Both sides are folded to upper case before ordering, so "a" sorts before "_" (0x41 against
    // 0x5F), while Compare puts it after (0x61).
    const std::u16string left = vnr::FoldCase(m_text);
    const std::u16string right = vnr::FoldCase(ViewOf(psz));
    const int order = left.compare(right);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int CString::Find(WCHAR ch, int nStart) const {
    // A start equal to the length is allowed and simply finds nothing. A negative one must stop
    // here, before the cast turns it into a huge position.
    if (nStart < 0 || nStart > GetLength()) {
        return -1;
    }
    const size_t at = m_text.find(ch, static_cast<size_t>(nStart));
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(WCHAR ch) const {
    const size_t at = m_text.rfind(ch);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int nCount) const {
    return CString(std::u16string_view{m_text}.substr(0, static_cast<size_t>(Clamp(nCount, 0, GetLength()))));
}

CString CString::Right(int nCount) const {
    const int count = Clamp(nCount, 0, GetLength());
    return CString(std::u16string_view{m_text}.substr(static_cast<size_t>(GetLength() - count)));
}

CString CString::Mid(int nFirst) const {
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const {
    const int first = Clamp(nFirst, 0, GetLength());
    // The count is limited to what is left after first: on a text of 5, Mid(3, 10) gives first 3
    // and count 2.
    const int count = Clamp(nCount, 0, GetLength() - first);
    return CString(
        std::u16string_view{m_text}.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

WCHAR* CString::GetBuffer(int nMinBufLength) {
    // Never less than the current length, so the existing text stays in the buffer; units added by
    // the resize are zero.
    const size_t wanted = static_cast<size_t>(std::max(nMinBufLength, GetLength()));
    m_text.resize(wanted);  // resize keeps one more unit for the terminator
    return m_text.data();
}

void CString::ReleaseBuffer(int nNewLength) {
    if (nNewLength < 0) {
        // Without a zero the caller filled the whole buffer, and the length set by GetBuffer
        // stands.
        const size_t end = m_text.find(u'\0');
        if (end != std::u16string::npos) {
            m_text.resize(end);
        }
        return;
    }
    // The minimum keeps a too large length from padding the text with zeros.
    m_text.resize(std::min(static_cast<size_t>(nNewLength), m_text.size()));
}

CString CString::FromUtf8(std::string_view utf8) {
    return CString(vnr::Utf8ToUtf16(utf8));
}

std::string CString::ToUtf8() const {
    return vnr::Utf16ToUtf8(m_text);
}

CString operator+(const CString& left, const CString& right) {
    CString joined(left);
    joined += right;
    return joined;
}

CString operator+(const CString& left, const WCHAR* right) {
    CString joined(left);
    joined += right;
    return joined;
}

CString operator+(const WCHAR* left, const CString& right) {
    CString joined(left);
    joined += right;
    return joined;
}

bool operator==(const CString& left, const CString& right) {
    // Compares the full contents, units after an embedded zero included; the overload for a
    // pointer sees its right side only up to the first zero.
    return left.View() == right.View();
}
bool operator==(const CString& left, const WCHAR* right) {
    return left.Compare(right) == 0;
}
bool operator!=(const CString& left, const CString& right) {
    return !(left == right);
}
bool operator!=(const CString& left, const WCHAR* right) {
    return !(left == right);
}
bool operator<(const CString& left, const CString& right) {
    return left.View() < right.View();
}
