// The registry layout of cards.
//
// Every card is a key below the card root, HKEY_CURRENT_USER\Software\VNR; the
// root's own values are the default card. A card key is the path of a card
// relative to HKEY_CURRENT_USER.
#pragma once

#include "platform/base/CString.h"
#include "platform/base/WinTypes.h"

// The card root: parent of every named card and the default card's key.
constexpr const WCHAR* CARD_ROOT = u"Software\\VNR";

// A card name is read back through a buffer of 260 characters, terminator
// included.
constexpr int CARD_NAME_MAX_CHARS = 259;

// The 24 value names of a card, in the order of the card's fields.
extern const LPCWSTR g_aszCardValueNames[24];
// The values written as empty text when a card is created or the default card
// is reset: all but Department, in their order.
extern const LPCWSTR g_aszBlankCardValues[23];

enum CardNameResult {
    CARDNAME_OK,
    CARDNAME_EMPTY,
    CARDNAME_BACKSLASH,
    CARDNAME_LINE_BREAK,
    CARDNAME_TOO_LONG,
    CARDNAME_EXISTS
};

// Whether a typed name can become a new card. A name of blanks only counts
// as empty; a line break of any kind is refused as names are everywhere. An
// existing card (compared without case) gives CARDNAME_EXISTS and its key, in
// the case it is stored with. Lengths are counted in UTF-16 units. Nothing is
// written.
CardNameResult CheckCardName(const CString& strName, CString& strExistingKey);

// Whether a key below the card root has a name the new-card dialog could have
// made: not empty nor blanks only, no backslash, no line break, at most
// CARD_NAME_MAX_CHARS, and no control character, which the name box never
// takes. Other programs may leave other
// keys there; they are not cards.
BOOL IsCardName(const CString& strName);

// Creates a blank card of that name: an empty key with the blank card values.
// A name that is refused touches nothing and leaves strCardKey as it was; an
// existing card is neither emptied nor recreated, and strCardKey names it.
CardNameResult CreateCard(const CString& strName, CString& strCardKey);

// "Software\VNR" and "Software\VNR\", in any case, name the default card.
BOOL IsDefaultCardKey(const CString& strCardKey);

// Writes the blank card values as empty text into the card's key, in order;
// other values (Department among them) stay as they were.
void WriteBlankCardValues(const CString& strCardKey);

// Removes a named card with its values. The default card has no key of its
// own: deleting it removes nothing and blanks it instead.
void DeleteCard(const CString& strCardKey);

// Opens or creates HKEY_CURRENT_USER\Software\VNR with all its parents, so
// that cards can be stored on a fresh device; existing cards are kept.
void EnsureCardRoot();
