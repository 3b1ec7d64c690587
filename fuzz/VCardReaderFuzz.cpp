// vnr-card's vCard reader on any bytes: it never reads outside them, and
// every card it takes, written again as 2.1, 3.0 and 4.0 and read back,
// gives the same 24 values and the same card name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/base/Utf.h"
#include "tools/vnr-card/CardFromVCard.h"
#include "tools/vnr-card/VCardReader.h"
#include "tools/vnr-card/VCardWriter.h"

namespace {

using vnr::cardtool::CardFromVCard;
using vnr::cardtool::ComposeCardVCard;
using vnr::cardtool::ImportedCard;
using vnr::cardtool::ReadVCards;
using vnr::cardtool::VCardReadResult;
using vnr::cardtool::VCardVersion;

[[noreturn]] void Fault(const char* what, VCardVersion version) {
    const char* name = version == VCardVersion::V21 ? "2.1" : version == VCardVersion::V30 ? "3.0" : "4.0";
    std::fprintf(stderr, "fuzz_vcard_reader: %s (written as %s)\n", what, name);
    std::abort();
}

// The comparison starts from the imported card, not from the file's bytes, so what the import
// itself leaves out or changes does not count as a loss.
void ExpectSameCardWhenWrittenAgain(const ImportedCard& first) {
    // Each version is written from the first card, not from the card read back before it, so a
    // fault belongs to the version named in the message.
    for (const VCardVersion version : {VCardVersion::V21, VCardVersion::V30, VCardVersion::V40}) {
        const std::string written = ComposeCardVCard(first.values, first.name, version);
        const VCardReadResult again = ReadVCards(written);
        if (!again.Ok()) {
            Fault("what the writer wrote is refused", version);
        }
        // Must come before cards[0] is used; it also catches text in a value that the reader takes
        // for the start of another card.
        if (again.cards.size() != 1) {
            Fault("one card written reads back as another number of cards", version);
        }
        const ImportedCard second = CardFromVCard(again.cards[0]);
        if (second.values != first.values) {
            Fault("a value does not come back", version);
        }
        if (second.name != first.name) {
            Fault("the card name does not come back", version);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const VCardReadResult result = ReadVCards(std::string_view(reinterpret_cast<const char*>(data), size));
    // The two are equal in just the wrong cases: both true is a file taken without a card, both
    // false is a refusal that still hands out cards.
    if (result.Ok() == result.cards.empty()) {
        std::fprintf(stderr, "fuzz_vcard_reader: a file taken without a card, or refused with cards\n");
        std::abort();
    }
    if (!result.Ok() && (result.errorLine < 1 || result.error.empty())) {
        std::fprintf(stderr, "fuzz_vcard_reader: a refusal without its line or its reason\n");
        std::abort();
    }
    // After a refusal the list is empty, as checked above, so the loop does nothing.
    for (const auto& card : result.cards) {
        ExpectSameCardWhenWrittenAgain(CardFromVCard(card));
    }
    return 0;
}
