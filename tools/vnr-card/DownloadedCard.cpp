#include "tools/vnr-card/DownloadedCard.h"

#include "platform/base/Utf.h"

namespace vnr::cardtool {

DownloadedCard ReadDownloadedCard(std::string_view vcard) {
    DownloadedCard downloaded;
    const VCardReadResult read = ReadVCards(vcard);
    if (!read.Ok()) {
        downloaded.problem = "line " + std::to_string(read.errorLine) + ": " + read.error;
        return downloaded;
    }
    if (read.cards.size() != 1) {
        downloaded.problem = "it holds " + std::to_string(read.cards.size()) + " cards, not one";
        return downloaded;
    }
    const VCardData& data = read.cards.front();
    downloaded.card = CardFromVCard(data);
    if (!downloaded.card.problem.empty()) {
        downloaded.problem = downloaded.card.problem;
        return downloaded;
    }
    for (const VCardProperty& property : data.properties) {
        if (property.name == "UID") {
            downloaded.uid = vnr::Utf8ToUtf16(TextValue(property, data.version));
        }
    }
    downloaded.ok = true;
    return downloaded;
}

}  // namespace vnr::cardtool
