// The framework tests' application object and fixture.
#pragma once

#include <gtest/gtest.h>

#include "UiTest.h"
#include "framework_resource.h"
#include "platform/framework/CWinApp.h"

namespace vnr::test {

// The test program's one application object.
CWinApp& TestApp();

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetScreen();
        TestApp().m_pMainWnd = nullptr;
    }
    void TearDown() override {
        TestApp().m_pMainWnd = nullptr;
        ResetScreen();
    }
};

}  // namespace vnr::test
