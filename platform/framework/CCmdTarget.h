// CCmdTarget and the message maps.
//
// BEGIN_MESSAGE_MAP ... END_MESSAGE_MAP expand to one table per class; each
// entry names a message (and for WM_COMMAND a notification code and an id) and
// the member that handles it. Every handler bound here has the signature
// void Handler(). A class's map falls through to its base's.
#pragma once

#include "platform/base/CObject.h"
#include "platform/base/WinTypes.h"
#include "platform/window/WinConst.h"

class CCmdTarget;
using AFX_PMSG = void (CCmdTarget::*)();

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // WM_ message; 0 ends the table
    UINT nCode;     // notification code, for WM_COMMAND
    UINT nID;       // control or command id, for WM_COMMAND
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

class CCmdTarget : public CObject {
public:
    // Finds the handler of a message in this class's map or its bases'.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// The macros keep the shape of the tables they build.
// clang-format off
#define DECLARE_MESSAGE_MAP()                      \
protected:                                         \
    static const AFX_MSGMAP* GetThisMessageMap();  \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                  \
        using ThisClass [[maybe_unused]] = theClass;  /* an empty map names no member */ \
        using TheBaseClass = baseClass;                                                \
        static const AFX_MSGMAP_ENTRY messageEntries[] = {
#define END_MESSAGE_MAP()                                                         \
    {0, 0, 0, nullptr}};                                                          \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &messageEntries[0]}; \
    return &messageMap;                                                           \
    }

// Binds a void() member of the class being mapped; a wrong signature does not compile.
#define VNR_MSG_HANDLER(memberFxn) \
    static_cast<AFX_PMSG>(static_cast<void (ThisClass::*)()>(&ThisClass::memberFxn))

// A command from a menu, toolbar button or control (notification code 0: also
// a tap on an SS_NOTIFY static, STN_CLICKED).
#define ON_COMMAND(id, memberFxn) {WM_COMMAND, 0, static_cast<UINT>(id), VNR_MSG_HANDLER(memberFxn)},
#define ON_EN_SETFOCUS(id, memberFxn) {WM_COMMAND, EN_SETFOCUS, static_cast<UINT>(id), VNR_MSG_HANDLER(memberFxn)},
#define ON_EN_CHANGE(id, memberFxn) {WM_COMMAND, EN_CHANGE, static_cast<UINT>(id), VNR_MSG_HANDLER(memberFxn)},
#define ON_CBN_SELCHANGE(id, memberFxn) {WM_COMMAND, CBN_SELCHANGE, static_cast<UINT>(id), VNR_MSG_HANDLER(memberFxn)},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, VNR_MSG_HANDLER(OnPaint)},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, VNR_MSG_HANDLER(OnDestroy)},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, VNR_MSG_HANDLER(OnClose)},

// clang-format on

#define afx_msg
