// Resource ids of the framework tests' dialogs.
#pragma once

// Gives the numbers by which the framework tests name their resources, controls and commands.
#define IDD_MAIN 200
#define IDD_FORM 201
#define IDD_EDITOR 202
#define IDD_MISSING 299
#define IDR_BAR 300
// The icon test expects IDI_TINY + 1 to be missing, so keep 129 free of icons.
#define IDI_TINY 128
#define IDC_TAP 1000
#define IDC_PAINTED 1001
#define IDC_WORD 1110
#define IDC_PICK 1111
#define IDC_VALUE 1120
#define IDC_VALUE_LABEL 1121
#define ID_CMD_FIRST 40001
#define ID_CMD_SECOND 40002
#define IDS_GREETING 500
#define IDS_EMPTY_SLOT 501
