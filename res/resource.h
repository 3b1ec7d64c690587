// Resource ids of the card program. The resource compiler reads this header
// too, and the build turns every #define below into the name table that
// scripts use (tap IDC_NAME), so it holds nothing but #defines of numbers.
#pragma once

// Dialog templates
#define IDD_CARD 102
#define IDD_NAME 130
#define IDD_FIELD 134
#define IDD_SELECT_CARD 135
#define IDD_NEW_CARD 136
#define IDD_ABOUT 143
// The contact line editors
#define IDD_PHONE 150
#define IDD_ADDRESS 151

// Icon, toolbar and its bitmap
#define IDI_APP 128
#define IDR_CARDBAR 139

// Lines of the card face
#define IDC_NAME 1000
#define IDC_POSITION 1001
#define IDC_COMPANY 1002
#define IDC_TELEPHONE 1003
#define IDC_FAX 1004
#define IDC_PAGER 1005
#define IDC_STREET 1007
#define IDC_EMAIL 1008
#define IDC_WEBSITE 1009
#define IDC_SLOGANS 1010
#define IDC_DEPARTMENT 1011
#define IDC_MOBILE 1012
#define IDC_CERTIFICATIONS 1013

// Name editor
#define IDC_FIRST 1015
#define IDC_MIDDLE 1016
#define IDC_LAST 1017
#define IDC_SUFFIX 1018
#define IDC_TITLE 1019

// Field editor
#define IDC_FIELD_CAPTION 1020
#define IDC_FIELD_VALUE 1021

// Card picker and new-card dialog
#define IDC_CARD_LIST 1022
#define IDC_CARD_NAME 1023

// Telephone and fax editor: the label of the number box names the line
#define IDC_PHONE_NUMBER 1030
#define IDC_PHONE_EXT 1031
#define IDC_PHONE_CAPTION 1032

// Street address editor
#define IDC_ADDR_STREET1 1040
#define IDC_ADDR_STREET2 1041
#define IDC_ADDR_CITY 1042
#define IDC_ADDR_STATE 1043
#define IDC_ADDR_ZIP 1044
#define IDC_ADDR_COUNTRY 1045

// Commands (the toolbar's buttons; their strings share the ids)
#define IDS_CARDS 32773
#define ID_CARD_NEW 32774
#define ID_CARD_OPEN 32775
#define IDS_BEAM_CARD 32776
#define ID_ABOUT 32778
#define ID_CARD_DELETE 32780
#define ID_CARD_BEAM 32781
