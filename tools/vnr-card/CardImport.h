// CardImport: vCard bytes taken into the cards of a device, with the rules
// of `vnr-card import`. Every tool that brings cards in (an import, a
// received beam, a sync) calls ImportVCards, so that all of them take the
// same files the same way.
//
// The rules:
// - The file is read whole first (UTF-8 with or without a byte order mark,
//   UTF-16 with one; any line ends). Broken structure (no END:VCARD, a cut
//   file, garbage) refuses the whole file with its line; nothing is written.
// - Each card is then taken or skipped on its own: a card that is well
//   formed but cannot become a card (no name of any kind, a name the card
//   store refuses, a value it keeps that cannot be decoded) is skipped with
//   one line that names its line, its name or first values and why. The
//   cards taken reach the registry in one transaction.
// - A contact with no FN and no N is named by its company, else its e-mail
//   address, else its number (CardFromVCard.h). A name that comes twice in
//   the file, or that is a card already, gets " (2)", " (3)"... with a line
//   saying so; ExistingCards::Skip keeps the old card instead, and
//   ExistingCards::Replace puts the new one in its place.
// - Character sets, escapes, PREF and the beam's 2.1 composition are undone
//   as CardFromVCard.h says; values of kinds the card keeps that found no
//   place are listed per card ("Ann Lee: left out TEL 555-0102 (home)").
//
// The registry used is the process's (vnr::registry::UseFolder); the caller
// has checked it (vnr::registry::CheckDatabase). A caller that places cards
// by rules of its own reads them with ReadVCards and CardFromVCard, and
// writes a card back out with ComposeCardVCard (VCardWriter.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vnr::cardtool {

// What happens to a card whose name is a card already.
enum class ExistingCards {
    Rename,   // imported as "NAME (2)"
    Skip,     // the old card stays, the new one is not taken (--skip-existing)
    Replace,  // the new card takes the old one's place (--replace)
};

struct ImportOptions {
    ExistingCards existing = ExistingCards::Rename;
    // The iconv name of the character set of text that names none and is
    // not UTF-8 (--charset); empty: WINDOWS-1252, with a warning per card.
    std::string charset;
    // The card's name (--as); only for a file of one card.
    std::optional<std::u16string> name;
    // How the lines name the file ("cards.vcf", "standard input").
    std::string source = "standard input";
};

// One line for the user, without the program's name.
struct ImportMessage {
    enum class Kind {
        Note,     // a card skipped or renamed, a value cut, a guessed character set
        LeftOut,  // "NAME: left out ..."; --quiet silences these
    };
    Kind kind = Kind::Note;
    std::string text;
};

struct ImportResult {
    // Whether anything was written: false when the file was refused, when
    // no card could be taken, or when the registry did not keep them.
    bool written = false;
    // The names the cards were stored under, in the order of the file.
    std::vector<std::u16string> imported;
    int skipped = 0;  // cards that could not be taken
    int kept = 0;     // cards left as they were by ExistingCards::Skip
    // In the order they arose, for standard error.
    std::vector<ImportMessage> messages;
    // Why nothing was written, when something should have been (the file
    // refused with its line, no card could be taken, the registry failed);
    // empty otherwise.
    std::string failure;

    // 0 when every card came in (or was kept as asked), 1 otherwise.
    int ExitCode() const { return failure.empty() && skipped == 0 ? 0 : 1; }
    // "imported N cards, skipped M" (and the cards kept), for the end of the
    // messages when some card was not taken; empty when all were.
    std::string Summary() const;
};

ImportResult ImportVCards(std::string_view bytes, const ImportOptions& options);

}  // namespace vnr::cardtool
