// CCardBeamer: hands the current card to another device as a contact.
//
// Never created as a window: it only borrows CWnd's place in the class tree.
// One beamer per beam, on the stack of the beam command.
#pragma once

#include "platform/base/CString.h"
#include "platform/framework/CWnd.h"

class CRegistry;
struct IContact;

class CCardBeamer : public CWnd {
public:
    // Construction
    CCardBeamer();
    ~CCardBeamer() override;

    // Attributes
    // The card key of the card to beam, set by the caller before Beam.
    CString m_strCardKey;

    // Operations
    // Builds a temporary contact from the card, sends it through the infrared
    // folder and deletes it again. Shows nothing, reports nothing.
    virtual void Beam();

protected:
    DECLARE_MESSAGE_MAP()

private:
    void SetProperties(CRegistry& reg, CString& strText, IContact* pContact);
};
