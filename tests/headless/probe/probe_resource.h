// Resource ids of the probe program the headless tests drive.
#pragma once

#define IDD_PROBE_MAIN 200
#define IDD_PROBE_FORM 201
#define IDR_PROBEBAR 300
#define IDC_GREETING 1100
#define IDC_PAINTS 1101
#define IDC_WORD 1110
#define IDC_PICK 1111
#define IDC_PICK_NONE 1112
#define ID_PROBE_FORM 40001
#define ID_PROBE_ASK 40002
