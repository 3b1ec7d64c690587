// Resource ids of the window tests' dialogs.
#pragma once

#define IDD_LAYOUT 100
#define IDD_PLACED 101
#define IDD_LABELS 102
#define IDD_GROUPS 103
#define IDI_TINY 128
#define IDC_NAME_BOX 1023
#define IDC_LIST 1022
#define IDC_HIDDEN 1030
#define IDC_TAPPABLE 1000
#define IDC_PLAIN 1001
#define IDC_ICON 1002
// LifetimeTest spells out 1040 and 1043 in its expected strings, so renumbering this id or
// IDC_AFTER_GROUP must change that test too.
#define IDC_FIRST_CHOICE 1040
#define IDC_SECOND_CHOICE 1041
#define IDC_THIRD_CHOICE 1042
#define IDC_AFTER_GROUP 1043
