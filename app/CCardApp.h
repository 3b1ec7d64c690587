// CCardApp: the application object; runs the card window and ends the program.
#pragma once

#include "platform/framework/CWinApp.h"

class CCardApp : public CWinApp {
public:
    CCardApp();
    ~CCardApp() override;

    // Overridables
    BOOL InitInstance() override;

protected:
    DECLARE_MESSAGE_MAP()
};
