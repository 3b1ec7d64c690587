// How much registry.db grows per card: full cards (all 24 values, as the
// card program writes them, 1,024-byte buffers of UTF-16 text and zeros)
// made through the card store's own CRegistry, the file measured after its
// log is checkpointed into it (see README.md).
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/Utf.h"
#include "platform/registry/Registry.h"
#include "store/CRegistry.h"

namespace {

// The card's values and a text for each, of the lengths real cards have.
constexpr std::array<std::pair<const char*, const char*>, 24> kCard = {{
    {"Title", "Dr."},
    {"FName", "Anna"},
    {"MName", "Maria"},
    {"LName", "Lindqvist"},
    {"Suffix", "PhD"},
    {"Position", "Head of Research"},
    {"Company", "Northwind Traders"},
    {"Department", "Applied Optics"},
    {"Telephone", "+46 8 555 0123"},
    {"TelephoneExt", "4711"},
    {"Mobile", "+46 70 555 0199"},
    {"Email", "anna.lindqvist@northwind.example"},
    {"Fax", "+46 8 555 0124"},
    {"FaxExt", "12"},
    {"Pager", "555 0100"},
    {"Website", "https://northwind.example/anna"},
    {"StreetAddr1", "Storgatan 12"},
    {"StreetAddr2", "Box 345"},
    {"City", "Stockholm"},
    {"State", "Stockholms l\xC3\xA4n"},
    {"Zip", "111 22"},
    {"Country", "Sweden"},
    {"Certifications", "ISO 9001 lead auditor"},
    {"Slogans", "Light, measured."},
}};

std::uintmax_t FileBytes(const std::filesystem::path& folder) {
    // Every write in the file itself, as after the last program has ended.
    vnr::registry::UseFolder(folder.parent_path() / "none");
    sqlite3* db = nullptr;
    const std::filesystem::path file = folder / "registry.db";
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_close(db);
    return std::filesystem::file_size(file);
}

// Cards numbered from first, a hundred to a transaction, each with its own texts.
void MakeCards(const std::filesystem::path& folder, int first, int count) {
    vnr::registry::UseFolder(folder);
    CRegistry reg;
    for (int i = first; i < first + count;) {
        vnr::registry::Transaction transaction;
        for (int end = std::min(first + count, i + 100); i < end; ++i) {
            const CString strCard = CString(u"Software\\VNR\\Card") + CString(vnr::Utf8ToUtf16(std::to_string(i)).c_str());
            HKEY hKey = nullptr;
            RegCreateKeyExW(HKEY_CURRENT_USER, strCard, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &hKey, nullptr);
            RegCloseKey(hKey);
            for (const auto& [name, text] : kCard) {
                const std::string value = std::string(text) + " " + std::to_string(i);
                reg.SetString(HKEY_CURRENT_USER, strCard, CString(vnr::Utf8ToUtf16(name).c_str()),
                              CString(vnr::Utf8ToUtf16(value).c_str()));
            }
        }
        transaction.Commit();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/vnr-storage-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path scratch = pattern;
    const std::filesystem::path folder = scratch / "device";
    int status = 0;
    // The growth from the first card on: a registry with one card is the base.
    MakeCards(folder, 0, 1);
    const std::uintmax_t base = FileBytes(folder);
    int made = 1;
    for (int total : {1001, 10001}) {
        MakeCards(folder, made, total - made);
        made = total;
        const std::uintmax_t bytes = FileBytes(folder);
        const double perCard = static_cast<double>(bytes - base) / (total - 1);
        std::printf("%6d cards: registry.db %ju bytes, %.0f bytes a card\n", total - 1, bytes, perCard);
        if (bytes <= base) {
            status = 1;
        }
    }
    // With a folder named, the registry is left there to be looked at.
    std::error_code ignored;
    if (argc > 1) {
        std::filesystem::rename(folder, argv[1], ignored);
    }
    std::filesystem::remove_all(scratch, ignored);
    return status;
}
