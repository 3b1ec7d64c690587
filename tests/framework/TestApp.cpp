/*
 * Defines the test program's single application object and lends it out by reference.
 */
#include "FrameworkTest.h"

namespace {

class CTestApp : public CWinApp {
public:
    BOOL InitInstance() override { return FALSE; }
};

CTestApp theApp;

}  // namespace

namespace vnr::test {

CWinApp& TestApp() {
    return theApp;
}

}  // namespace vnr::test
