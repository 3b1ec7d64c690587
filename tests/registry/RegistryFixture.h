// Shared pieces of the registry tests: a scratch folder per test, checks that
// report the caller's line, and buffers with sentinels and guard bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <source_location>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"

namespace vnr::registry::test {

// An output preset to this value shows afterwards whether a call wrote to it.
constexpr DWORD kSentinel = 0xdeadbeef;
constexpr BYTE kGuard = 0xAB;

// Reports a wrong result at the line of the test that called the helper.
inline void ExpectResult(LONG expected, LONG actual,
                         std::source_location where = std::source_location::current()) {
    // The failure is added without stopping the test, so the steps after a wrong result still run.
    if (expected != actual) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << "expected result " << expected << ", got " << actual;
    }
}

// A byte buffer of a given size followed by guard bytes, filled with a pattern
// so that both overruns and unexpected writes show.
class GuardedBytes {
public:
    // The whole buffer starts as guard bytes, then the first size bytes take the fill. A size of 4
    // gives 20 bytes: four of 0xCD, then sixteen of 0xAB.
    explicit GuardedBytes(std::size_t size, BYTE fill = 0xCD) : m_size(size), m_bytes(size + 16, kGuard) {
        std::fill(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(size), fill);
    }
    BYTE* Data() { return m_bytes.data(); }
    std::vector<BYTE> Contents() const {
        return {m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_size)};
    }
    bool GuardIntact() const {
        return std::all_of(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_size), m_bytes.end(),
                           [](BYTE b) { return b == kGuard; });
    }
    // The fill passed here must be the one given to the constructor, or an unwritten buffer counts
    // as changed.
    bool Untouched(BYTE fill = 0xCD) const {
        return std::all_of(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_size),
                           [fill](BYTE b) { return b == fill; });
    }

private:
    std::size_t m_size;
    std::vector<BYTE> m_bytes;
};

// The same for names: units of Char, then guard units.
template <typename Char>
class GuardedName {
public:
    // Every unit, guard or not, starts as 0x5A, so a guard unit overwritten with 0x5A itself would
    // not show.
    explicit GuardedName(std::size_t units) : m_units(units), m_text(units + 8, Char(0x5A)) {}
    Char* Data() { return m_text.data(); }
    // Reads up to the first zero unit. If a call left out the terminator, the 0x5A units that
    // follow end up in the text and a comparison with the expected name fails.
    std::basic_string<Char> Text() const { return std::basic_string<Char>(m_text.data()); }
    bool GuardIntact() const {
        return std::all_of(m_text.begin() + static_cast<std::ptrdiff_t>(m_units), m_text.end(),
                           [](Char c) { return c == Char(0x5A); });
    }
    // Unlike GuardedBytes, this covers the guard units as well as the name's own units.
    bool Untouched() const {
        return std::all_of(m_text.begin(), m_text.end(), [](Char c) { return c == Char(0x5A); });
    }

private:
    std::size_t m_units;
    std::basic_string<Char> m_text;
};

// Writes each unit low byte first, the layout in which the registry holds text. u"A" gives 41 00
// 00 00 with the terminator and 41 00 without it.
inline std::vector<BYTE> Bytes(std::u16string_view text, bool terminator = true) {
    std::vector<BYTE> bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    if (terminator) {
        bytes.insert(bytes.end(), 2, 0);
    }
    return bytes;
}

// TMPDIR is used only when it is an absolute path; unset, empty or relative, it gives way to /tmp.
inline std::filesystem::path MakeScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        (std::filesystem::path(base != nullptr && base[0] == '/' ? base : "/tmp") / "vnr-registry-XXXXXX")
            .string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards. On failure the test is marked failed, but a path is still returned.
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch folder";
    }
    return pattern;
}

// Every test gets a registry of its own in a fresh folder, never the user's.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_scratch = MakeScratchFolder();
        // The registry's folder sits one level below the scratch folder and is not created here.
        m_folder = m_scratch / "device";
        UseFolder(m_folder);
    }
    void TearDown() override {
        // The registry is moved off the test's folder before that folder is deleted.
        UseFolder(m_scratch / "gone");
        std::error_code ignored;
        // Entries cannot be removed from a folder without write permission, so the owner's rights
        // are restored first, from the outer folder inwards. The error code keeps a failure here
        // from throwing.
        std::filesystem::permissions(m_scratch, std::filesystem::perms::owner_all, ignored);
        if (std::filesystem::exists(m_folder, ignored)) {
            std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, ignored);
        }
        std::filesystem::remove_all(m_scratch, ignored);
    }

    std::filesystem::path DatabaseFile() const { return m_folder / "registry.db"; }

    // Creates root\path with full access and returns its handle.
    HKEY Create(const std::u16string& path, HKEY root = HKEY_CURRENT_USER,
                std::source_location where = std::source_location::current()) {
        // Stays null if the call fails without writing a handle. The default source location is
        // taken where the test calls, so a failure names the test's line.
        HKEY key = nullptr;
        ExpectResult(ERROR_SUCCESS,
                     RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                     nullptr, &key, nullptr),
                     where);
        return key;
    }
    HKEY Open(const std::u16string& path, REGSAM access = KEY_ALL_ACCESS, HKEY root = HKEY_CURRENT_USER,
              std::source_location where = std::source_location::current()) {
        HKEY key = nullptr;
        ExpectResult(ERROR_SUCCESS, RegOpenKeyExW(root, path.c_str(), 0, access, &key), where);
        return key;
    }
    void SetString(HKEY key, const std::u16string& name, std::u16string_view text,
                   std::source_location where = std::source_location::current()) {
        // The stored size includes the terminator: a text of 3 units is written as 8 bytes.
        std::vector<BYTE> data = Bytes(text);
        ExpectResult(
            ERROR_SUCCESS,
            RegSetValueExW(key, name.c_str(), 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())),
            where);
    }
    // The value's bytes, or nothing when it cannot be read.
    std::vector<BYTE> Read(HKEY key, const std::u16string& name, DWORD* type = nullptr) {
        // The first call passes no buffer and asks for the size, the second fetches that many
        // bytes. A value of no bytes and a failed read both come back empty.
        DWORD size = 0;
        if (RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) {
            return {};
        }
        std::vector<BYTE> data(size);
        DWORD got = size;
        DWORD kind = 0;
        if (RegQueryValueExW(key, name.c_str(), nullptr, &kind, data.data(), &got) != ERROR_SUCCESS) {
            return {};
        }
        // Written after both calls succeed; on failure the caller's variable keeps what it held.
        if (type != nullptr) {
            *type = kind;
        }
        return data;
    }
    std::vector<std::u16string> SubKeyNames(HKEY key) {
        std::vector<std::u16string> names;
        for (DWORD i = 0;; ++i) {
            WCHAR name[MAX_PATH];
            // The length is capacity on the way in and name length on the way out, so it is set
            // again for each index.
            DWORD length = MAX_PATH;
            // Any error ends the list, not just the end of the keys, so a bad handle gives an
            // empty list.
            if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
                return names;
            }
            names.emplace_back(name, length);
        }
    }
    std::vector<std::u16string> ValueNames(HKEY key) {
        std::vector<std::u16string> names;
        for (DWORD i = 0;; ++i) {
            // Room for 16383 units and the terminator. The returned length leaves the terminator
            // out, which is why the name is cut to it below.
            std::u16string name(16384, u'\0');
            DWORD length = static_cast<DWORD>(name.size());
            if (RegEnumValueW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS) {
                return names;
            }
            names.emplace_back(name.data(), length);
        }
    }

    std::filesystem::path m_scratch;
    std::filesystem::path m_folder;
};

}  // namespace vnr::registry::test
