/*
 * Turns each call into CB_ messages to m_hWnd and narrows the answers to int. The object caches
 * nothing, so indexes and counts are the control's own.
 */
#include "platform/framework/CComboBox.h"

int CComboBox::GetCount() const {
    return static_cast<int>(SendMessageW(m_hWnd, CB_GETCOUNT, 0, 0));
}

int CComboBox::GetCurSel() const {
    return static_cast<int>(SendMessageW(m_hWnd, CB_GETCURSEL, 0, 0));
}

int CComboBox::SetCurSel(int nSelect) {
    return static_cast<int>(SendMessageW(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(nSelect), 0));
}

int CComboBox::AddString(LPCWSTR lpszString) {
    return static_cast<int>(SendMessageW(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszString)));
}

void CComboBox::GetLBText(int nIndex, CString& rString) const {
    auto index = static_cast<WPARAM>(nIndex);
    // The length is asked for first to size the buffer; a missing window or a negative answer
    // leaves rString empty.
    LRESULT length = m_hWnd != nullptr ? SendMessageW(m_hWnd, CB_GETLBTEXTLEN, index, 0) : CB_ERR;
    if (length < 0) {
        rString.Empty();
        return;
    }
    WCHAR* buffer = rString.GetBuffer(static_cast<int>(length));
    LRESULT copied = SendMessageW(m_hWnd, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(buffer));
    // A failed copy releases the buffer at length 0, so no stale characters show.
    rString.ReleaseBuffer(copied < 0 ? 0 : static_cast<int>(copied));
}
