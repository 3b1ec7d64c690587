#include "app/CCardApp.h"

#include "app/CCardDlg.h"
#include "store/CardStore.h"

// The one application object; the framework finds it before it starts.
CCardApp theApp;

CCardApp::CCardApp() = default;

CCardApp::~CCardApp() = default;

BEGIN_MESSAGE_MAP(CCardApp, CWinApp)
END_MESSAGE_MAP()

BOOL CCardApp::InitInstance() {
    // Cards are keys below the card root, so it must exist before the card
    // choice can store the first one.
    EnsureCardRoot();

    CCardDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The card window lives on this stack only.
    m_pMainWnd = nullptr;
    return FALSE;
}
