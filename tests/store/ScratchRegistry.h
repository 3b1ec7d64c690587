// A fresh registry in a temporary folder for each test, and raw looks at it
// through the platform's calls (never through the code under test).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"

namespace scratch {

// A value as the registry holds it, with no decoding, so that padding and type can be compared
// too.
struct RawValue {
    DWORD type = 0;
    std::vector<BYTE> data;
    bool operator==(const RawValue&) const = default;
};

// Low byte first and without a terminator: u"A" gives 0x41, 0x00.
inline std::vector<BYTE> Utf16Bytes(std::u16string_view text) {
    std::vector<BYTE> bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    return bytes;
}

// The stored form of a card value: the text, its terminator, zeros to 1024.
inline std::vector<BYTE> StoredForm(std::u16string_view text) {
    // The added zeros are also the terminator: u"Ann" gives 6 bytes and 1018 zeros. A text may
    // have 511 units at most, or no room is left for it.
    std::vector<BYTE> bytes = Utf16Bytes(text);
    bytes.resize(1024, 0);
    return bytes;
}

// Opens without creating, so asking does not change the registry.
inline bool KeyExists(std::u16string_view path, HKEY root = HKEY_CURRENT_USER) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, std::u16string(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// Gives nullopt when the key or the value is missing; a value that exists with no data gives an
// empty vector instead.
inline std::optional<RawValue> ReadRaw(std::u16string_view path, std::u16string_view name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, std::u16string(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    RawValue value;
    DWORD size = 0;
    std::optional<RawValue> result;
    const std::u16string valueName(name);
    // The first query passes no buffer and only learns the size; the second fetches the bytes.
    if (RegQueryValueExW(key, valueName.c_str(), nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.data.resize(size);
        if (RegQueryValueExW(key, valueName.c_str(), nullptr, &value.type, value.data.data(), &size) ==
            ERROR_SUCCESS) {
            value.data.resize(size);
            result = value;
        }
    }
    RegCloseKey(key);
    return result;
}

// Creates the key (and its parents) and writes the value as it is given.
inline void WriteRaw(std::u16string_view path, std::u16string_view name, DWORD type,
                     const std::vector<BYTE>& data) {
    HKEY key = nullptr;
    // A failed assertion leaves only this helper, not the calling test, which goes on.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, std::u16string(path).c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, std::u16string(name).c_str(), 0, type, data.data(),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

inline void MakeKey(std::u16string_view path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, std::u16string(path).c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// A missing key and a key without subkeys both give an empty list; use KeyExists to tell them
// apart.
inline std::vector<std::u16string> SubKeyNames(std::u16string_view path) {
    std::vector<std::u16string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, std::u16string(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return names;
    }
    for (DWORD index = 0;; index++) {
        char16_t name[300];
        // Holds the buffer's size going in and the name's length coming out, so it has to be set
        // again for each key.
        DWORD chars = 300;
        if (RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, chars);
    }
    RegCloseKey(key);
    return names;
}

// Every key below HKEY_CURRENT_USER with its values' names, types and bytes,
// as one comparable text.
inline void DumpKey(const std::u16string& path, std::string& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return;
    }
    out += "[" + std::string(path.begin(), path.end()) + "]\n";
    for (DWORD index = 0;; index++) {
        char16_t name[16384];
        DWORD chars = 16384;
        DWORD type = 0;
        std::vector<BYTE> data(1 << 20);
        // Size and chars are overwritten by the call with the actual lengths, hence their fresh
        // values on each round.
        DWORD size = static_cast<DWORD>(data.size());
        if (RegEnumValueW(key, index, name, &chars, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
            break;
        }
        out += std::string(name, name + chars) + " " + std::to_string(type) + " ";
        for (DWORD i = 0; i < size; i++) {
            out += std::to_string(data[i]) + ",";
        }
        out += "\n";
    }
    // Closed before going down, so open keys do not pile up with the depth of the tree.
    RegCloseKey(key);
    for (const std::u16string& name : SubKeyNames(path)) {
        // At the top the path is empty, and joining would give "\Software" instead of "Software".
        DumpKey(path.empty() ? name : path + u"\\" + name, out);
    }
}

// Starts from the empty path, which opens HKEY_CURRENT_USER itself. Equal texts before and after a
// call show that it changed nothing, in whichever key.
inline std::string Snapshot() {
    std::string out;
    DumpKey(u"", out);
    return out;
}

// Gives each test a registry of its own in a fresh temporary folder.
class ScratchRegistry : public ::testing::Test {
protected:
    // A derived fixture must call this before it touches the registry. mkdtemp replaces the X's
    // inside pattern, so the folder's name is known only after the call. The registry gets a
    // subfolder, which leaves room beside it for a test's own files.
    void SetUp() override {
        const std::filesystem::path base = std::filesystem::temp_directory_path() / "vnr-test-XXXXXX";
        std::string pattern = base.string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        vnr::registry::UseFolder(m_folder / "device");
    }
    void TearDown() override {
        // With an error code remove_all does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    // The parent of the registry's folder, not that folder itself.
    const std::filesystem::path& Folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
};

}  // namespace scratch
