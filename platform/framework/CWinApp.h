// CWinApp: the program's one static application object, and the entry point
// that starts it.
#pragma once

#include "platform/framework/CCmdTarget.h"
#include "platform/framework/CWnd.h"

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCWSTR lpszAppName = nullptr);
    ~CWinApp() override;

    // Overridables
    // Returning FALSE ends the program without a message loop of its own.
    virtual BOOL InitInstance();

    // Attributes
    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPCWSTR m_pszAppName = nullptr;
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
