// The thirteen lines of the card face as text: which values each line shows
// and how they are joined. The card window sets its labels from these, and
// tools that show a card compose the same text.
#pragma once

#include "platform/base/CString.h"
#include "platform/base/WinTypes.h"
#include "store/CRegistry.h"

constexpr int CARD_FACE_LINES = 13;
constexpr int CARD_LINE_MAX_VALUES = 6;

// One line of the card face: its prefix, then its values joined by the
// separator, nothing trimmed and no empty part skipped.
struct CardFaceLine {
    int nID;
    LPCWSTR pszPrefix;
    LPCWSTR pszSeparator;
    LPCWSTR aszValueNames[CARD_LINE_MAX_VALUES];
};

// The lines from top to bottom, with the ids of their labels.
extern const CardFaceLine g_aCardFaceLines[CARD_FACE_LINES];

// Reads the line's values from the card, each once, and joins them.
CString ComposeCardFaceLine(const CardFaceLine& line, CRegistry& reg, const CString& strCardKey);
