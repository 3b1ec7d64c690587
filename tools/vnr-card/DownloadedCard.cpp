/*
 * Turns the text of one downloaded vCard into card values, a UID and the lines to carry along. The
 * text is parsed, checked to hold exactly one card and converted; a failure at one of these steps
 * returns early with its reason in problem and ok still false, so the other fields count only when
 * ok is set.
 */
#include "tools/vnr-card/DownloadedCard.h"

#include "platform/base/Utf.h"

namespace vnr::cardtool {

namespace {

// What the card's values are made from, or what an upload writes afresh.
bool IsCardsOwn(const std::string& name) {
    static const char* const kOwn[] = {"VERSION", "N",   "FN",   "ORG", "TITLE",  "TEL", "EMAIL",
                                       "URL",     "ADR", "NOTE", "UID", "PRODID", "REV"};
    for (const char* own : kOwn) {
        if (name == own) {
            return true;
        }
    }
    return name.starts_with("X-VELNORA-");
}

// A comma, semicolon or colon would end the value early when read again, so such a value is
// quoted.
std::string ParamText(const std::string& value) {
    return value.find_first_of(",;:") == std::string::npos ? value : "\"" + value + "\"";
}

// The property as a content line again: its value is kept escaped as read.
std::string ContentLine(const VCardProperty& property) {
    // A group item1, the name TEL, a parameter TYPE of work,voice and the value 123 give
    // item1.TEL;TYPE="work,voice":123.
    std::string line = property.group.empty() ? std::string() : property.group + ".";
    line += property.name;
    for (const auto& [name, value] : property.params) {
        line += ";" + name + "=" + ParamText(value);
    }
    return line + ":" + property.value;
}

}  // namespace

DownloadedCard ReadDownloadedCard(std::string_view vcard) {
    DownloadedCard downloaded;
    const VCardReadResult read = ReadVCards(vcard);
    if (!read.Ok()) {
        downloaded.problem = "line " + std::to_string(read.errorLine) + ": " + read.error;
        return downloaded;
    }
    // The call of front() below relies on this check.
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
        // The UID is taken from a card of whatever version, and the last one wins if there are
        // several.
        if (property.name == "UID") {
            downloaded.uid = vnr::Utf8ToUtf16(TextValue(property, data.version));
        } else if (data.version != VCardVersion::V21 && property.problem.empty() &&
                   !IsCardsOwn(property.name)) {
            downloaded.furtherLines.push_back(ContentLine(property));
        }
    }
    downloaded.ok = true;
    return downloaded;
}

}  // namespace vnr::cardtool
