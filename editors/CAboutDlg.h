// CAboutDlg: the program's name, the maker's notice and web address.
#pragma once

#include "platform/framework/CDialog.h"

class CAboutDlg : public CDialog {
public:
    // Construction
    explicit CAboutDlg(CWnd* pParent = nullptr);
    ~CAboutDlg() override;

protected:
    DECLARE_MESSAGE_MAP()
};
