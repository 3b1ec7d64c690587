// A program whose InitInstance leaves the work to the message loop, which
// ends at once with the code posted with WM_QUIT: what the program's exit
// code must then be.
#include "platform/framework/CWinApp.h"
#include "platform/window/Window.h"

namespace {

class CQuitApp : public CWinApp {
public:
    BOOL InitInstance() override {
        PostQuitMessage(3);
        return TRUE;
    }
};

CQuitApp theApp;

}  // namespace
