#include "tools/vnr-card/CardSync.h"

#include <sys/random.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/base/Utf.h"
#include "platform/registry/Registry.h"
#include "store/CRegistry.h"
#include "store/CardStore.h"
#include "tools/vnr-card/DownloadedCard.h"
#include "tools/vnr-card/VCardWriter.h"

namespace vnr::cardtool {

namespace {

using carddav::CardDavClient;
using carddav::FetchedCard;
using carddav::Listing;
using carddav::ListOutcome;
using carddav::Url;
using carddav::WriteOutcome;

constexpr const char16_t* kBesideSuffix = u" (from server)";

std::string Quoted(const std::u16string& name) {
    return "\"" + vnr::Utf16ToUtf8(name) + "\"";
}

// A value as the card store keeps it: up to its first NUL, cut to what a
// stored value holds without splitting a surrogate pair.
std::u16string AsStoredValue(const std::u16string& value) {
    std::u16string stored = value.substr(0, value.find(u'\0'));
    const auto maxChars = static_cast<std::size_t>(REG_STRING_MAX_CHARS);
    if (stored.size() > maxChars) {
        std::size_t cut = maxChars;
        if (stored[cut - 1] >= 0xD800 && stored[cut - 1] <= 0xDBFF && stored[cut] >= 0xDC00 &&
            stored[cut] <= 0xDFFF) {
            --cut;
        }
        stored.resize(cut);
    }
    return stored;
}

CardValues AsStored(const CardValues& card) {
    CardValues stored;
    for (std::size_t i = 0; i < card.values.size(); ++i) {
        stored.values[i] = AsStoredValue(card.values[i]);
    }
    return stored;
}

std::u16string NewUid() {
    std::uint8_t bytes[16] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        }
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::u16string uid;
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            uid += u'-';
        }
        uid += static_cast<char16_t>(kHex[bytes[i] >> 4]);
        uid += static_cast<char16_t>(kHex[bytes[i] & 0xF]);
    }
    return uid;
}

// A UID as a file name for a new card's href: letters, digits, '-' and '_'
// only, else a fresh one.
std::string HrefNameOf(const std::u16string& uid) {
    std::string name;
    for (char16_t unit : uid) {
        const bool plain = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                           (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'_';
        if (!plain) {
            return std::string();
        }
        name += static_cast<char>(unit);
    }
    return name;
}

struct DeviceCard {
    std::u16string name;  // as the key is written
    CardValues values;
    bool bound = false;  // a state entry names it
};

struct ServerCard {
    std::string href;
    std::string etag;
    DownloadedCard read;
    CardValues values;  // as the device would keep them
};

struct DeviceWrite {
    std::u16string name;
    CardValues values;
    std::size_t entry;  // the state entry whose hash the written card gives
    std::size_t line;   // the line that says so, or npos
    int* counter;       // the count that line added to, or nullptr
};

struct DeviceDelete {
    std::u16string name;
    std::size_t line;
};

class Sync {
public:
    Sync(CardDavClient& client, const Url& book, const SyncState& previous, const SyncOptions& options)
        : m_client(client), m_book(book), m_options(options) {
        if (previous.book == book.Text()) {
            m_previous = previous;
        }
        m_result.state.book = book.Text();
    }

    SyncResult Run() {
        // The device's cards are read while the server prepares its list:
        // on a sync with nothing to do, the two are most of the time.
        bool listed = false;
        std::string listProblem;
        std::thread lister([&] { listed = List(listProblem); });
        ReadDevice();
        lister.join();
        if (!listed) {
            m_result.problem = listProblem;
            return Failed();
        }
        if (!FetchChanged()) {
            return Failed();
        }
        if (!SettleSyncedCards() || !SettleNewCards() || !ApplyToDevice()) {
            return Failed();
        }
        m_result.ok = true;
        return std::move(m_result);
    }

private:
    SyncResult Failed() {
        m_result.ok = false;
        return std::move(m_result);
    }

    // Touches only the client, the previous state and the server's side of
    // the sync, so that it can run beside ReadDevice.
    bool List(std::string& problem) {
        Listing listing;
        bool propfind = m_previous.propfind;
        if (!propfind) {
            ListOutcome outcome = m_client.SyncCollection(m_book, m_previous.syncToken, listing, problem);
            if (outcome == ListOutcome::TokenRefused) {
                outcome = m_client.SyncCollection(m_book, std::string(), listing, problem);
            }
            if (outcome == ListOutcome::Failed) {
                return false;
            }
            propfind = outcome == ListOutcome::NotOffered;
        }
        if (propfind && !m_client.ListByPropfind(m_book, listing, problem)) {
            return false;
        }
        m_result.state.propfind = propfind;
        m_result.state.syncToken = listing.syncToken;
        if (!listing.complete) {
            for (const SyncedCard& entry : m_previous.cards) {
                m_serverEtags[entry.href] = entry.etag;
            }
            for (const std::string& href : listing.removed) {
                m_serverEtags.erase(href);
            }
        }
        for (const carddav::Member& member : listing.members) {
            m_serverEtags[member.href] = member.etag;
        }
        return true;
    }

    const SyncedCard* EntryOfHref(const std::string& href) const {
        if (m_entryOfHref.empty()) {
            for (const SyncedCard& entry : m_previous.cards) {
                m_entryOfHref.emplace(entry.href, &entry);
            }
        }
        const auto found = m_entryOfHref.find(href);
        return found == m_entryOfHref.end() ? nullptr : found->second;
    }

    bool FetchChanged() {
        std::vector<std::string> hrefs;
        for (const auto& [href, etag] : m_serverEtags) {
            const SyncedCard* entry = EntryOfHref(href);
            if (entry == nullptr || entry->etag != etag || etag.empty()) {
                hrefs.push_back(href);
            }
        }
        return FetchInto(hrefs);
    }

    bool FetchInto(const std::vector<std::string>& hrefs) {
        if (hrefs.empty()) {
            return true;
        }
        std::vector<FetchedCard> fetched;
        if (!m_client.Fetch(m_book, hrefs, fetched, m_result.problem)) {
            return false;
        }
        for (FetchedCard& card : fetched) {
            if (!card.found) {
                m_serverEtags.erase(card.href);
                m_fetched.erase(card.href);
                continue;
            }
            ServerCard server;
            server.href = card.href;
            server.etag = card.etag;
            server.read = ReadDownloadedCard(card.vcard);
            server.values = AsStored(server.read.card.values);
            m_serverEtags[card.href] = card.etag;
            m_fetched[card.href] = std::move(server);
        }
        return true;
    }

    // The cards as of one moment: a card deleted or renamed between the
    // listing and its reading would otherwise read blank and go up as a change.
    void ReadDevice() {
        vnr::registry::ReadSnapshot snapshot;
        for (const CString& name : SortedCardNames()) {
            if (!IsCardName(name)) {
                continue;
            }
            DeviceCard card;
            card.name = std::u16string(name.View());
            card.values = ReadCardValues(CString(CARD_ROOT) + u"\\" + name);
            m_deviceIndex.emplace(vnr::FoldCase(card.name), m_device.size());
            m_taken.insert(vnr::FoldCase(card.name));
            m_device.push_back(std::move(card));
        }
    }

    DeviceCard* DeviceCardNamed(const std::u16string& name) {
        const auto found = m_deviceIndex.find(vnr::FoldCase(name));
        return found == m_deviceIndex.end() ? nullptr : &m_device[found->second];
    }

    void Line(const std::string& line) { m_result.lines.push_back(line); }

    std::size_t AddEntry(SyncedCard entry) {
        m_result.state.cards.push_back(std::move(entry));
        return m_result.state.cards.size() - 1;
    }

    // A card to be written here; the line that says so comes next, and adds
    // to counter.
    void WriteHere(const std::u16string& name, const CardValues& values, std::size_t entry, int* counter) {
        m_writes.push_back(
            {name, values, entry, counter == nullptr ? std::string::npos : m_result.lines.size(), counter});
        m_taken.insert(vnr::FoldCase(name));
    }

    // A card goes up: to its own href with If-Match, or as a new card with
    // If-None-Match. The outcome is the server's.
    WriteOutcome Upload(const std::u16string& name, const CardValues& values, const std::u16string& uid,
                        std::string& href, std::string& etag,
                        const std::vector<std::string>* carried = nullptr) {
        // A card the server holds keeps, through a change made here, what
        // no card value comes from (a birthday, a photo).
        static const std::vector<std::string> kNone;
        const auto server = href.empty() ? m_fetched.end() : m_fetched.find(href);
        const std::vector<std::string>& further = carried != nullptr ? *carried
                                                  : server == m_fetched.end()
                                                      ? kNone
                                                      : server->second.read.furtherLines;
        const std::string vcard = ComposeCardVCard(values, name, VCardVersion::V30, uid, further);
        if (href.empty()) {
            href = carddav::WithTrailingSlash(m_book.path) + HrefNameOf(uid) + ".vcf";
        }
        if (m_options.dryRun) {
            return WriteOutcome::Done;
        }
        std::string newEtag;
        const WriteOutcome outcome =
            m_client.Put(carddav::Resolve(m_book, href), vcard, etag, newEtag, m_result.problem);
        if (outcome == WriteOutcome::Done) {
            etag = newEtag;
        }
        return outcome;
    }

    // A device card that no state entry names goes up as a new card.
    bool UploadNew(const DeviceCard& card) {
        std::u16string uid = NewUid();
        while (HrefNameOf(uid).empty()) {
            uid = NewUid();
        }
        std::string href;
        std::string etag;
        const WriteOutcome outcome = Upload(card.name, card.values, uid, href, etag);
        if (outcome == WriteOutcome::Failed) {
            return false;
        }
        if (outcome == WriteOutcome::Changed) {
            // A card already holds that href; it is found by the next sync.
            Line("skipped " + Quoted(card.name) + ": the server holds a card at " + href + " already");
            return true;
        }
        AddEntry({card.name, href, etag, uid, CardValuesHash(card.values)});
        Line("up " + Quoted(card.name));
        ++m_result.counts.up;
        return true;
    }

    // The name for the server's version of a card kept beside the device's.
    std::u16string BesideName(const std::u16string& name) {
        for (int n = 1;; ++n) {
            const std::u16string suffix =
                n == 1 ? std::u16string(kBesideSuffix)
                       : u" (from server " + vnr::Utf8ToUtf16(std::to_string(n)) + u")";
            std::u16string base = name;
            const auto room = static_cast<std::size_t>(CARD_NAME_MAX_CHARS) - suffix.size();
            if (base.size() > room) {
                base = AsStoredValue(base).substr(0, room);
                if (!base.empty() && base.back() >= 0xD800 && base.back() <= 0xDBFF) {
                    base.pop_back();
                }
            }
            const std::u16string candidate = base + suffix;
            if (m_taken.count(vnr::FoldCase(candidate)) == 0) {
                return candidate;
            }
        }
    }

    // Both sides changed the card (or, on a first meeting, hold it with
    // other values): settled by the preference, else both versions kept.
    bool Conflict(const DeviceCard& device, const ServerCard& server, const std::u16string& uid) {
        std::string href = server.href;
        std::string etag = server.etag;
        if (m_options.prefer == Prefer::Server) {
            WriteHere(device.name, server.values, AddEntry({device.name, href, etag, uid, std::string()}),
                      &m_result.counts.down);
            Line("conflict " + Quoted(device.name) + ": the server's version taken");
            ++m_result.counts.down;
            return true;
        }
        if (m_options.prefer == Prefer::None) {
            // The server's version becomes a card of its own on both sides
            // before the device's version replaces it on the server.
            const std::u16string beside = BesideName(device.name);
            const std::u16string besideUid = NewUid();
            std::string besideHref;
            std::string besideEtag;
            const WriteOutcome outcome =
                Upload(beside, server.values, besideUid, besideHref, besideEtag, &server.read.furtherLines);
            if (outcome == WriteOutcome::Failed) {
                return false;
            }
            if (outcome != WriteOutcome::Done) {
                // The server's version stays where it is, unbound: the next
                // sync meets the two again.
                Line("skipped " + Quoted(device.name) + ": the server's version could not be kept beside it");
                return true;
            }
            WriteHere(beside, server.values,
                      AddEntry({beside, besideHref, besideEtag, besideUid, std::string()}), nullptr);
            Line("conflict " + Quoted(device.name) +
                 ": the device's card kept; the server's version is beside it as " + Quoted(beside));
            ++m_result.counts.conflicts;
        }
        const WriteOutcome outcome = Upload(device.name, device.values, uid, href, etag);
        if (outcome == WriteOutcome::Failed) {
            return false;
        }
        if (outcome == WriteOutcome::Changed) {
            Line("skipped " + Quoted(device.name) + ": changed on the server again during the sync");
            return true;
        }
        AddEntry({device.name, href, etag, uid, CardValuesHash(device.values)});
        if (m_options.prefer == Prefer::Device) {
            Line("conflict " + Quoted(device.name) + ": the device's version taken");
            ++m_result.counts.up;
        }
        return true;
    }

    // A card changed on the device goes up over the version last synced; if
    // the server's changed meanwhile, that is a conflict.
    bool UploadChange(const DeviceCard& device, const SyncedCard& entry, const std::string& serverEtag) {
        std::string href = entry.href;
        std::string etag = serverEtag;
        const WriteOutcome outcome = Upload(device.name, device.values, entry.uid, href, etag);
        if (outcome == WriteOutcome::Failed) {
            return false;
        }
        if (outcome == WriteOutcome::Changed) {
            if (!FetchInto({entry.href})) {
                return false;
            }
            const auto found = m_fetched.find(entry.href);
            if (found == m_fetched.end() || !found->second.read.ok) {
                Line("skipped " + Quoted(device.name) + ": changed on the server during the sync");
                AddEntry(entry);
                return true;
            }
            return Conflict(device, found->second, entry.uid);
        }
        AddEntry({device.name, href, etag, entry.uid, CardValuesHash(device.values)});
        Line("up " + Quoted(device.name));
        ++m_result.counts.up;
        return true;
    }

    bool SettleSyncedCards() {
        // The server's copy of each card changed here only, for what the
        // upload carries on: one more request, only when cards changed.
        std::vector<std::string> changedHere;
        for (const SyncedCard& entry : m_previous.cards) {
            const DeviceCard* device = DeviceCardNamed(entry.name);
            if (device != nullptr && m_serverEtags.count(entry.href) != 0 &&
                m_fetched.count(entry.href) == 0 && CardValuesHash(device->values) != entry.hash) {
                changedHere.push_back(entry.href);
            }
        }
        if (!FetchInto(changedHere)) {
            return false;
        }
        for (const SyncedCard& entry : m_previous.cards) {
            DeviceCard* device = DeviceCardNamed(entry.name);
            if (device != nullptr) {
                device->bound = true;
            }
            const auto listed = m_serverEtags.find(entry.href);
            const bool onServer = listed != m_serverEtags.end();
            const auto fetched = m_fetched.find(entry.href);
            const ServerCard* server = fetched == m_fetched.end() ? nullptr : &fetched->second;
            if (server != nullptr && !server->read.ok) {
                Line("skipped " + Quoted(entry.name) +
                     ": the server's version cannot be read: " + server->read.problem);
                AddEntry(entry);
                continue;
            }
            const bool serverChanged = server != nullptr && CardValuesHash(server->values) != entry.hash;
            const bool deviceChanged = device != nullptr && CardValuesHash(device->values) != entry.hash;
            const std::string serverEtag = onServer ? listed->second : std::string();
            if (device == nullptr && !onServer) {
                continue;  // deleted on both sides
            }
            if (device == nullptr) {
                if (serverChanged) {
                    // A change is worth more than a deletion: it comes back.
                    WriteHere(entry.name, server->values,
                              AddEntry({entry.name, entry.href, serverEtag, entry.uid, std::string()}),
                              &m_result.counts.down);
                    Line("down " + Quoted(entry.name));
                    ++m_result.counts.down;
                    continue;
                }
                const WriteOutcome outcome =
                    m_options.dryRun
                        ? WriteOutcome::Done
                        : m_client.Delete(carddav::Resolve(m_book, entry.href), serverEtag, m_result.problem);
                if (outcome == WriteOutcome::Failed) {
                    return false;
                }
                if (outcome == WriteOutcome::Changed) {
                    // Changed meanwhile: the next sync brings it back.
                    Line("skipped " + Quoted(entry.name) + ": changed on the server during the sync");
                    AddEntry(entry);
                    continue;
                }
                Line("deleted there " + Quoted(entry.name));
                ++m_result.counts.deletedThere;
                continue;
            }
            if (!onServer) {
                if (deviceChanged) {
                    if (!UploadNew(*device)) {
                        return false;
                    }
                    continue;
                }
                m_deletes.push_back({device->name, m_result.lines.size()});
                Line("deleted here " + Quoted(device->name));
                ++m_result.counts.deletedHere;
                continue;
            }
            if (serverChanged && deviceChanged) {
                if (server->values == device->values) {
                    AddEntry(
                        {device->name, entry.href, serverEtag, entry.uid, CardValuesHash(device->values)});
                } else if (!Conflict(*device, *server, entry.uid)) {
                    return false;
                }
            } else if (serverChanged) {
                WriteHere(device->name, server->values,
                          AddEntry({device->name, entry.href, serverEtag, entry.uid, std::string()}),
                          &m_result.counts.down);
                Line("down " + Quoted(device->name));
                ++m_result.counts.down;
            } else if (deviceChanged) {
                if (!UploadChange(*device, entry, serverEtag)) {
                    return false;
                }
            } else {
                AddEntry({device->name, entry.href, serverEtag, entry.uid, entry.hash});
            }
        }
        return true;
    }

    bool SettleNewCards() {
        // The server's cards that no entry names, by the name they ask for.
        std::map<std::u16string, const ServerCard*> newOnServer;
        std::vector<const ServerCard*> order;
        for (const auto& [href, card] : m_fetched) {
            if (EntryOfHref(href) != nullptr) {
                continue;
            }
            if (!card.read.ok) {
                Line("skipped " + href + ": the card cannot be read: " + card.read.problem);
                continue;
            }
            order.push_back(&card);
            newOnServer.emplace(vnr::FoldCase(card.read.card.name), &card);
        }
        std::set<const ServerCard*> met;
        for (DeviceCard& device : m_device) {
            if (device.bound) {
                continue;
            }
            const auto match = newOnServer.find(vnr::FoldCase(device.name));
            if (match == newOnServer.end() || met.count(match->second) != 0) {
                if (!UploadNew(device)) {
                    return false;
                }
                continue;
            }
            const ServerCard& server = *match->second;
            met.insert(&server);
            const std::u16string uid = server.read.uid;
            if (server.values == device.values) {
                AddEntry({device.name, server.href, server.etag, uid, CardValuesHash(device.values)});
            } else if (!Conflict(device, server, uid)) {
                return false;
            }
        }
        for (const ServerCard* server : order) {
            if (met.count(server) != 0) {
                continue;
            }
            std::u16string name = server->read.card.name;
            if (name.empty()) {
                Line("skipped " + server->href + ": the card has no name");
                continue;
            }
            if (m_taken.count(vnr::FoldCase(name)) != 0) {
                name = BesideName(name);
            }
            if (!IsCardName(CString(name))) {
                Line(
                    "skipped " + server->href + ": " + Quoted(name) +
                    " cannot be a card name (a backslash, a control character, or more than 259 characters)");
                continue;
            }
            // A card that came without a UID is given one: the next upload
            // of it carries it.
            const std::u16string uid = server->read.uid.empty() ? NewUid() : server->read.uid;
            WriteHere(name, server->values, AddEntry({name, server->href, server->etag, uid, {}}),
                      &m_result.counts.down);
            Line("down " + Quoted(name));
            ++m_result.counts.down;
        }
        return true;
    }

    // Whether the card is still as ReadDevice found it (or still absent):
    // the card program may have changed it since.
    bool StillAsRead(HKEY hRoot, const std::u16string& name) {
        const DeviceCard* read = DeviceCardNamed(name);
        HKEY hKey = nullptr;
        const bool exists = RegOpenKeyExW(hRoot, CString(name), 0, KEY_READ, &hKey) == ERROR_SUCCESS;
        if (exists) {
            RegCloseKey(hKey);
        }
        if (read == nullptr || !exists) {
            return read == nullptr && !exists;
        }
        return ReadCardValues(CString(CARD_ROOT) + u"\\" + CString(name)) == read->values;
    }

    // A card changed here during the sync keeps that change: what the sync
    // would have written over it is left for the next sync, which meets both.
    void LeaveForNextSync(std::size_t line, int* counter, const std::u16string& name) {
        if (line != std::string::npos) {
            m_result.lines[line] = "skipped " + Quoted(name) + ": changed on this device during the sync";
        }
        if (counter != nullptr) {
            --*counter;
        }
    }

    const SyncedCard* PreviousEntryNamed(const std::u16string& name) const {
        for (const SyncedCard& entry : m_previous.cards) {
            if (vnr::FoldCase(entry.name) == vnr::FoldCase(name)) {
                return &entry;
            }
        }
        return nullptr;
    }

    bool ApplyToDevice() {
        if (m_options.dryRun) {
            for (const DeviceWrite& write : m_writes) {
                m_result.state.cards[write.entry].hash = CardValuesHash(write.values);
            }
            return true;
        }
        if (m_writes.empty() && m_deletes.empty()) {
            return true;
        }
        std::vector<bool> dropped(m_result.state.cards.size(), false);
        std::vector<bool> written(m_writes.size(), false);
        {
            // Every change to the device's cards in one commit, each card
            // written as the import writes it. The transaction holds the
            // registry's write lock, so no other program changes a card
            // between its check and its write.
            vnr::registry::Transaction transaction(vnr::registry::TransactionReads::Locked);
            if (transaction.Status() != ERROR_SUCCESS) {
                m_result.problem = "the registry could not keep the cards";
                return false;
            }
            HKEY hRoot = nullptr;
            LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, CARD_ROOT, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                          KEY_ALL_ACCESS, nullptr, &hRoot, nullptr);
            if (result != ERROR_SUCCESS) {
                m_result.problem = "the registry could not keep the cards";
                return false;
            }
            for (const DeviceDelete& deletion : m_deletes) {
                if (!StillAsRead(hRoot, deletion.name)) {
                    LeaveForNextSync(deletion.line, &m_result.counts.deletedHere, deletion.name);
                    continue;
                }
                result = RegDeleteKeyW(hRoot, CString(deletion.name));
                if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
                    m_result.problem = "the registry could not delete the card " + Quoted(deletion.name);
                    break;
                }
                result = ERROR_SUCCESS;
            }
            for (std::size_t i = 0; i < m_writes.size() && result == ERROR_SUCCESS; ++i) {
                const DeviceWrite& write = m_writes[i];
                if (!StillAsRead(hRoot, write.name)) {
                    LeaveForNextSync(write.line, write.counter, write.name);
                    if (const SyncedCard* previous = PreviousEntryNamed(write.name)) {
                        m_result.state.cards[write.entry] = *previous;
                    } else {
                        dropped[write.entry] = true;
                    }
                    continue;
                }
                result = StoreCard(hRoot, CString(write.name), write.values, true);
                written[i] = true;
                if (result != ERROR_SUCCESS) {
                    m_result.problem = "the registry did not keep the card " + Quoted(write.name);
                }
            }
            RegCloseKey(hRoot);
            if (result != ERROR_SUCCESS) {
                return false;
            }
            // The values kept as synced are read before the lock is let go,
            // so that an edit made just after the commit is not taken for them.
            for (std::size_t i = 0; i < m_writes.size(); ++i) {
                if (written[i]) {
                    m_result.state.cards[m_writes[i].entry].hash = CardValuesHash(
                        ReadCardValues(CString(CARD_ROOT) + u"\\" + CString(m_writes[i].name)));
                }
            }
            if (transaction.Commit() != ERROR_SUCCESS) {
                m_result.problem = "the registry could not keep the cards";
                return false;
            }
        }
        std::vector<SyncedCard> kept;
        for (std::size_t i = 0; i < m_result.state.cards.size(); ++i) {
            if (!dropped[i]) {
                kept.push_back(std::move(m_result.state.cards[i]));
            }
        }
        m_result.state.cards = std::move(kept);
        return true;
    }

    CardDavClient& m_client;
    Url m_book;
    SyncOptions m_options;
    SyncState m_previous;
    SyncResult m_result;
    std::map<std::string, std::string> m_serverEtags;  // href to ETag, as listed
    std::map<std::string, ServerCard> m_fetched;       // href to the card, when fetched
    mutable std::unordered_map<std::string, const SyncedCard*> m_entryOfHref;
    std::vector<DeviceCard> m_device;
    std::unordered_map<std::u16string, std::size_t> m_deviceIndex;
    std::set<std::u16string> m_taken;  // folded names of cards here, or to be
    std::vector<DeviceWrite> m_writes;
    std::vector<DeviceDelete> m_deletes;
};

}  // namespace

std::string CardValuesHash(const CardValues& card) {
    // FNV-1a over each value's length and units: a change detector, not a
    // secret.
    std::uint64_t hash = 14695981039346656037ULL;
    auto mix = [&hash](std::uint64_t word) {
        for (int i = 0; i < 8; ++i) {
            hash ^= (word >> (8 * i)) & 0xFF;
            hash *= 1099511628211ULL;
        }
    };
    for (const std::u16string& value : card.values) {
        mix(value.size());
        for (char16_t unit : value) {
            hash ^= unit & 0xFF;
            hash *= 1099511628211ULL;
            hash ^= unit >> 8;
            hash *= 1099511628211ULL;
        }
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (int shift = 60; shift >= 0; shift -= 4) {
        text += kHex[(hash >> shift) & 0xF];
    }
    return text;
}

std::string SyncSummary(const SyncCounts& counts) {
    return std::to_string(counts.up) + " up, " + std::to_string(counts.down) + " down, " +
           std::to_string(counts.deletedHere) + " deleted here, " + std::to_string(counts.deletedThere) +
           " deleted there, " + std::to_string(counts.conflicts) +
           (counts.conflicts == 1 ? " conflict" : " conflicts");
}

SyncResult SyncCards(CardDavClient& client, const Url& book, const SyncState& previous,
                     const SyncOptions& options) {
    return Sync(client, book, previous, options).Run();
}

}  // namespace vnr::cardtool
