// Resource ids of the stylus tests' dialog.
#pragma once

#define IDD_OVERLAP 200
#define IDC_UNDER 1000
#define IDC_OVER 1001
#define IDC_BOX 1002
