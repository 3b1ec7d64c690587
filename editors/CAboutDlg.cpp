#include "editors/CAboutDlg.h"

#include "res/resource.h"

CAboutDlg::CAboutDlg(CWnd* pParent) : CDialog(IDD_ABOUT, pParent) {}

CAboutDlg::~CAboutDlg() = default;

// Everything it does is the base dialog's: OK and Cancel end it.
BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()
