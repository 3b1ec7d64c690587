// How a card's 24 values sit in a vCard, shared by the writer and the import.
//
// Standard properties carry what every address book shows. Three values have
// no property of their own and ride on a neighbour, so that readers show
// them: the extensions on their numbers (" x" and the extension, as the beam
// writes them) and the certifications on the note, after the slogans and a
// line break. Each of the three also goes alone into an X-VELNORA- property,
// from which the import takes it back apart; X-VELNORA-CARD holds the card
// name.
#pragma once

namespace vnr::cardtool {

inline constexpr const char* kTelephoneExtProperty = "X-VELNORA-TELEPHONEEXT";
inline constexpr const char* kFaxExtProperty = "X-VELNORA-FAXEXT";
inline constexpr const char* kCertificationsProperty = "X-VELNORA-CERTIFICATIONS";
inline constexpr const char* kCardNameProperty = "X-VELNORA-CARD";

// Between a number and its extension.
inline constexpr const char16_t* kExtensionSeparator = u" x";
// Between the slogans and the certifications in the note.
inline constexpr const char16_t* kNoteSeparator = u"\r\n";

}  // namespace vnr::cardtool
