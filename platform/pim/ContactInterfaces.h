// The contact store's interfaces as the program binds them: by position in
// the method table (QueryInterface is 0). Every place the store does not
// implement is a Reserved<N> placeholder that answers E_NOTIMPL, so that the
// named methods land where callers expect them.
//
// Text goes in as a null-terminated UTF-16 string that the caller keeps; the
// store copies it and never looks before the pointer.
#pragma once

#include "platform/pim/Com.h"

// {05058F23-20BE-11D2-8F18-0000F87A4335}: the application object of the store.
inline constexpr CLSID CLSID_Application = {
    0x05058F23, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// {05058F22-20BE-11D2-8F18-0000F87A4335}
inline constexpr IID IID_IPOutlookApp = {
    0x05058F22, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// The platform's own identifiers of the other three interfaces.
// {E4405832-0A8D-42E4-8F6A-DAA72C506DAA}
inline constexpr IID IID_IFolder = {
    0xE4405832, 0x0A8D, 0x42E4, {0x8F, 0x6A, 0xDA, 0xA7, 0x2C, 0x50, 0x6D, 0xAA}};
// {8C8B2F1F-084C-46C1-A350-3EDBD020225C}
inline constexpr IID IID_IPOutlookItemCollection = {
    0x8C8B2F1F, 0x084C, 0x46C1, {0xA3, 0x50, 0x3E, 0xDB, 0xD0, 0x20, 0x22, 0x5C}};
// {29742470-F51B-4078-814A-E1801CE5E407}
inline constexpr IID IID_IContact = {
    0x29742470, 0xF51B, 0x4078, {0x81, 0x4A, 0xE1, 0x80, 0x1C, 0xE5, 0xE4, 0x07}};

// Folders of GetDefaultFolder.
constexpr int olFolderContacts = 10;
constexpr int olFolderInfrared = 102;
// Item kinds of AddItemToInfraredFolder.
constexpr int olContactItem = 2;

#define VNR_DECLARE_RESERVED(n) virtual HRESULT Reserved##n() = 0;
#define VNR_IMPLEMENT_RESERVED(n)    \
    HRESULT Reserved##n() override { \
        return E_NOTIMPL;            \
    }

struct IFolder;
struct IPOutlookItemCollection;

struct IPOutlookApp : IDispatch {
    // 7: opens the store for the program; hWnd may be null (no owner window).
    virtual HRESULT Logon(HWND hWnd) = 0;
    virtual HRESULT Reserved8() = 0;
    virtual HRESULT Reserved9() = 0;
    // 10: olFolderContacts or olFolderInfrared.
    virtual HRESULT GetDefaultFolder(int olFolder, IFolder** ppIFolder) = 0;
};

struct IFolder : IDispatch {
    // 7: the folder's items (the contacts folder only).
    virtual HRESULT get_Items(IPOutlookItemCollection** ppolItems) = 0;
    virtual HRESULT Reserved8() = 0;
    virtual HRESULT Reserved9() = 0;
    // 10: queues a saved item for sending (the infrared folder only).
    virtual HRESULT AddItemToInfraredFolder(int olItem, IDispatch* polItem) = 0;
    // 11: sends every queued item and empties the folder; returns when the
    // sending is over.
    virtual HRESULT SendToInfrared() = 0;
};

struct IPOutlookItemCollection : IDispatch {
    // 7: a new, empty, unsaved item of the collection's kind; for contacts the
    // IDispatch it hands back is the IContact itself.
    virtual HRESULT Add(IDispatch** ppolItem) = 0;
};

// The unnamed places of IContact, for declaring and implementing them alike.
// clang-format off
#define VNR_ICONTACT_RESERVED_7_58(X) \
    X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) \
    X(17) X(18) X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) \
    X(27) X(28) X(29) X(30) X(31) X(32) X(33) X(34) X(35) X(36) \
    X(37) X(38) X(39) X(40) X(41) X(42) X(43) X(44) X(45) X(46) \
    X(47) X(48) X(49) X(50) X(51) X(52) X(53) X(54) X(55) X(56) \
    X(57) X(58)

#define VNR_ICONTACT_RESERVED_68_78(X) \
    X(68) X(69) X(70) X(71) X(72) X(73) X(74) X(75) X(76) X(77) \
    X(78)

#define VNR_ICONTACT_RESERVED_86_95(X) \
    X(86) X(87) X(88) X(89) X(90) X(91) X(92) X(93) X(94) X(95)

#define VNR_ICONTACT_RESERVED_104_106(X) \
    X(104) X(105) X(106)
// clang-format on

struct IContact : IDispatch {
    VNR_ICONTACT_RESERVED_7_58(VNR_DECLARE_RESERVED)
    virtual HRESULT put_BusinessFaxNumber(LPCWSTR pwsz) = 0;      // 59
    virtual HRESULT put_CompanyName(LPCWSTR pwsz) = 0;            // 60
    virtual HRESULT put_Department(LPCWSTR pwsz) = 0;             // 61
    virtual HRESULT put_Email1Address(LPCWSTR pwsz) = 0;          // 62
    virtual HRESULT put_MobileTelephoneNumber(LPCWSTR pwsz) = 0;  // 63
    virtual HRESULT Reserved64() = 0;
    virtual HRESULT put_PagerNumber(LPCWSTR pwsz) = 0;              // 65
    virtual HRESULT put_BusinessTelephoneNumber(LPCWSTR pwsz) = 0;  // 66
    virtual HRESULT put_JobTitle(LPCWSTR pwsz) = 0;                 // 67
    VNR_ICONTACT_RESERVED_68_78(VNR_DECLARE_RESERVED)
    virtual HRESULT put_WebPage(LPCWSTR pwsz) = 0;  // 79
    virtual HRESULT Reserved80() = 0;
    virtual HRESULT put_Title(LPCWSTR pwsz) = 0;       // 81
    virtual HRESULT put_FirstName(LPCWSTR pwsz) = 0;   // 82
    virtual HRESULT put_MiddleName(LPCWSTR pwsz) = 0;  // 83
    virtual HRESULT put_LastName(LPCWSTR pwsz) = 0;    // 84
    virtual HRESULT put_Suffix(LPCWSTR pwsz) = 0;      // 85
    VNR_ICONTACT_RESERVED_86_95(VNR_DECLARE_RESERVED)
    virtual HRESULT put_BusinessAddressStreet(LPCWSTR pwsz) = 0;      // 96
    virtual HRESULT put_BusinessAddressCity(LPCWSTR pwsz) = 0;        // 97
    virtual HRESULT put_BusinessAddressState(LPCWSTR pwsz) = 0;       // 98
    virtual HRESULT put_BusinessAddressPostalCode(LPCWSTR pwsz) = 0;  // 99
    virtual HRESULT put_BusinessAddressCountry(LPCWSTR pwsz) = 0;     // 100
    virtual HRESULT Reserved101() = 0;
    // 102: the categories the contact is filed under (vCard CATEGORIES).
    virtual HRESULT put_Categories(LPCWSTR pwsz) = 0;
    // 103: the contact's free-text notes (vCard NOTE).
    virtual HRESULT put_Body(LPCWSTR pwsz) = 0;
    VNR_ICONTACT_RESERVED_104_106(VNR_DECLARE_RESERVED)
    // 107: stores the contact (a new one is added to the contacts folder).
    virtual HRESULT Save() = 0;
    // 108: removes the contact from the store and from the infrared folder.
    virtual HRESULT Delete() = 0;
};
