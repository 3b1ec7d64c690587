// CComboBox: a wrapper for a combo box that the system's control handles.
#pragma once

#include "platform/framework/CWnd.h"

class CComboBox : public CWnd {
public:
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    int AddString(LPCWSTR lpszString);
    // The item's text; empty when the index names no item.
    void GetLBText(int nIndex, CString& rString) const;
};
