#include "tools/vnr-card/CardImport.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/base/NameRule.h"
#include "platform/base/Utf.h"
#include "platform/registry/Registry.h"
#include "store/CRegistry.h"
#include "store/CardStore.h"
#include "tools/vnr-card/CardFromVCard.h"
#include "tools/vnr-card/CardValues.h"
#include "tools/vnr-card/VCardReader.h"

namespace vnr::cardtool {

namespace {

std::string Quoted(const std::u16string& name) {
    return "\"" + Utf16ToUtf8(name) + "\"";
}

// The names of the keys below the card root, folded as the registry
// compares them; every key counts, a card or not, so that none is replaced
// by a new card of its name.
std::unordered_set<std::u16string> ExistingNames() {
    std::unordered_set<std::u16string> names;
    HKEY hRoot = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, CARD_ROOT, 0, KEY_READ, &hRoot) != ERROR_SUCCESS) {
        return names;
    }
    DWORD cSubKeys = 0;
    if (RegQueryInfoKeyW(hRoot, nullptr, nullptr, nullptr, &cSubKeys, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        names.reserve(cSubKeys);
        for (DWORD i = 0; i < cSubKeys; ++i) {
            WCHAR szName[CARD_NAME_MAX_CHARS + 2] = {};
            DWORD cchName = CARD_NAME_MAX_CHARS + 2;
            if (RegEnumKeyExW(hRoot, i, szName, &cchName, nullptr, nullptr, nullptr, nullptr) ==
                ERROR_SUCCESS) {
                names.insert(FoldCase(std::u16string_view(szName, cchName)));
            }
        }
    }
    RegCloseKey(hRoot);
    return names;
}

// Why the card store cannot take the name; empty when it can.
std::string NameProblem(const std::u16string& name) {
    const CString strName(name);
    if (IsCardName(strName)) {
        return std::string();
    }
    if (strName.IsEmpty()) {
        return "it has no name";
    }
    if (IsBlanksOnly(name)) {
        return "a card name cannot be blanks only";
    }
    if (strName.Find(u'\\') >= 0) {
        return "a card name cannot contain a backslash";
    }
    if (strName.GetLength() > CARD_NAME_MAX_CHARS) {
        return "a card name can have at most " + std::to_string(CARD_NAME_MAX_CHARS) + " characters";
    }
    return "a card name cannot hold a line break or another control character";
}

// The card as a person would recognise it in the file: its first values.
std::string FirstValues(const VCardData& data) {
    std::string shown;
    int count = 0;
    for (const VCardProperty& property : data.properties) {
        if (count == 2) {
            break;
        }
        if (!property.problem.empty() || property.value.empty()) {
            continue;
        }
        std::string value = TextValue(property, data.version);
        if (value.size() > 40) {
            std::size_t cut = 40;
            while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) {
                --cut;
            }
            value = value.substr(0, cut) + "...";
        }
        for (char& c : value) {
            c = c == '\r' || c == '\n' ? ' ' : c;
        }
        shown += (count > 0 ? ", " : "") + property.name + " " + value;
        ++count;
    }
    if (shown.empty()) {
        return data.properties.empty() ? "an empty card" : "a card";
    }
    return "the card of " + shown;
}

// Values longer than a card value holds, which the card store cuts.
void NoteCuts(const std::u16string& name, const CardValues& values, std::vector<ImportMessage>& messages) {
    for (std::size_t i = 0; i < values.values.size(); ++i) {
        if (values.values[i].size() > static_cast<std::size_t>(REG_STRING_MAX_CHARS)) {
            messages.push_back(
                {ImportMessage::Kind::Note, Utf16ToUtf8(name) + ": " + Utf16ToUtf8(g_aszCardValueNames[i]) +
                                                " was cut to the " + std::to_string(REG_STRING_MAX_CHARS) +
                                                " characters a card value holds"});
        }
    }
}

struct PlannedCard {
    const ImportedCard* card;
    std::u16string name;
    bool replace;  // a card of that name is on the device
};

// Chooses the stored name of every card that can be taken: new names as
// they are, a name taken already (by a card of the device, or earlier in the
// file) with the next free " (N)", a card of the device replaced or kept as
// asked.
class NamePlan {
public:
    NamePlan(ExistingCards existing, std::unordered_set<std::u16string> onDevice)
        : m_existing(existing), m_onDevice(std::move(onDevice)) {}

    // The name to store the card under; empty when it is not to be stored
    // (kept, or no free name), with the line that says so.
    std::u16string Place(const std::u16string& name, const std::string& where,
                         std::vector<ImportMessage>& messages, ImportResult& result) {
        const std::u16string folded = FoldCase(name);
        const bool inFile = m_inFile.contains(folded);
        const bool onDevice = m_onDevice.contains(folded);
        if (!inFile && onDevice && m_existing == ExistingCards::Skip) {
            messages.push_back({ImportMessage::Kind::Note,
                                where + "kept the card " + Quoted(name) + " that is there already"});
            ++result.kept;
            return std::u16string();
        }
        if (!inFile && (!onDevice || m_existing == ExistingCards::Replace)) {
            m_inFile.insert(folded);
            return name;
        }
        int& next = m_nextNumber.try_emplace(folded, 2).first->second;
        for (;; ++next) {
            std::u16string candidate = name + u" (" + Utf8ToUtf16(std::to_string(next)) + u")";
            if (!NameProblem(candidate).empty()) {
                messages.push_back({ImportMessage::Kind::Note,
                                    where + "skipped " + Quoted(name) + ": the name is taken and " +
                                        Quoted(candidate) + " is too long for a card name"});
                ++result.skipped;
                return std::u16string();
            }
            const std::u16string foldedCandidate = FoldCase(candidate);
            if (m_inFile.contains(foldedCandidate) || m_onDevice.contains(foldedCandidate)) {
                continue;
            }
            m_inFile.insert(foldedCandidate);
            m_inFile.insert(folded);
            ++next;
            messages.push_back({ImportMessage::Kind::Note,
                                where +
                                    (inFile ? "a card named " + Quoted(name) + " comes twice in the file"
                                            : Quoted(name) + " is a card already") +
                                    "; imported as " + Quoted(candidate)});
            return candidate;
        }
    }

    bool OnDevice(const std::u16string& name) const { return m_onDevice.contains(FoldCase(name)); }

private:
    ExistingCards m_existing;
    std::unordered_set<std::u16string> m_onDevice;
    std::unordered_set<std::u16string> m_inFile;
    // The next " (N)" to try for a name, so that a name that comes many
    // times costs no more each time.
    std::unordered_map<std::u16string, int> m_nextNumber;
};

}  // namespace

std::string ImportResult::Summary() const {
    if (skipped == 0 && kept == 0) {
        return std::string();
    }
    std::string summary =
        "imported " + std::to_string(imported.size()) + (imported.size() == 1 ? " card" : " cards");
    if (skipped > 0) {
        summary += ", skipped " + std::to_string(skipped);
    }
    if (kept > 0) {
        summary +=
            ", kept " + std::to_string(kept) + " that " + (kept == 1 ? "is" : "are") + " there already";
    }
    return summary;
}

ImportResult ImportVCards(std::string_view bytes, const ImportOptions& options) {
    ImportResult result;
    VCardReadOptions readOptions;
    readOptions.charset = options.charset;
    const VCardReadResult read = ReadVCards(bytes, readOptions);
    if (!read.Ok()) {
        result.failure = options.source + ": line " + std::to_string(read.errorLine) + ": " + read.error;
        return result;
    }
    if (options.name && read.cards.size() > 1) {
        result.failure =
            options.source + " holds " + std::to_string(read.cards.size()) + " cards; --as names one";
        return result;
    }
    std::vector<ImportedCard> cards;
    cards.reserve(read.cards.size());
    for (const VCardData& data : read.cards) {
        cards.push_back(CardFromVCard(data));
        if (options.name) {
            cards.back().name = *options.name;
        }
    }

    // The names are chosen against the cards as they are inside the
    // transaction that writes the new ones, which holds the write lock from
    // here: no other program writes between the choice and the writes.
    vnr::registry::Transaction transaction(vnr::registry::TransactionReads::Locked);
    if (transaction.Status() != ERROR_SUCCESS) {
        result.failure = "the registry could not keep the cards";
        return result;
    }
    NamePlan plan(options.existing, ExistingNames());
    std::vector<PlannedCard> planned;
    planned.reserve(cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const ImportedCard& card = cards[i];
        const std::string where = options.source + ": line " + std::to_string(read.cards[i].line) + ": ";
        std::string problem = card.problem;
        if (problem.empty() && card.name.empty()) {
            problem = "it has no name, company, e-mail address or number";
        }
        if (problem.empty()) {
            problem = NameProblem(card.name);
        }
        if (!problem.empty()) {
            const std::string who = card.name.empty() ? FirstValues(read.cards[i]) : Quoted(card.name);
            result.messages.push_back({ImportMessage::Kind::Note, where + "skipped " + who + ": " + problem});
            ++result.skipped;
            continue;
        }
        const std::u16string name = plan.Place(card.name, where, result.messages, result);
        if (name.empty()) {
            continue;
        }
        if (card.guessedCharacterSet) {
            result.messages.push_back(
                {ImportMessage::Kind::Note,
                 where + Quoted(name) +
                     ": text that names no character set and is not UTF-8 was read as WINDOWS-1252; "
                     "--charset NAME says what the file uses"});
        }
        NoteCuts(name, card.values, result.messages);
        if (!card.leftOut.empty()) {
            std::string line = Utf16ToUtf8(name) + ": left out ";
            for (std::size_t j = 0; j < card.leftOut.size(); ++j) {
                line += (j > 0 ? ", " : "") + card.leftOut[j];
            }
            result.messages.push_back({ImportMessage::Kind::LeftOut, line});
        }
        planned.push_back({&card, name, plan.OnDevice(name)});
    }
    if (planned.empty()) {
        if (result.skipped > 0) {
            result.failure = "no card could be taken";
        }
        return result;
    }
    // What the reader passed over is said once some card is taken.
    std::vector<ImportMessage> readerNotes;
    for (const VCardNote& note : read.notes) {
        readerNotes.push_back({ImportMessage::Kind::Note,
                               options.source + ": line " + std::to_string(note.line) + ": " + note.message});
    }
    result.messages.insert(result.messages.begin(), readerNotes.begin(), readerNotes.end());

    // The whole file reaches the registry in one commit, or nothing of it
    // does: a card replaced is never left emptied by a kill or a full disk.
    HKEY hRoot = nullptr;
    LONG stored = RegCreateKeyExW(HKEY_CURRENT_USER, CARD_ROOT, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &hRoot, nullptr);
    if (stored != ERROR_SUCCESS) {
        result.failure = "the registry could not keep the cards";
        return result;
    }
    for (const PlannedCard& card : planned) {
        stored = StoreCard(hRoot, CString(card.name), card.card->values, card.replace);
        if (stored != ERROR_SUCCESS) {
            result.failure = "the registry did not keep the card " + Quoted(card.name);
            break;
        }
    }
    RegCloseKey(hRoot);
    if (stored != ERROR_SUCCESS) {
        return result;
    }
    if (transaction.Commit() != ERROR_SUCCESS) {
        result.failure = "the registry could not keep the cards";
        return result;
    }
    result.written = true;
    for (const PlannedCard& card : planned) {
        result.imported.push_back(card.name);
    }
    return result;
}

}  // namespace vnr::cardtool
