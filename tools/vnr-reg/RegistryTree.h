// Reading and changing whole keys of the registry through the platform's
// registry calls, for the commands of vnr-reg.
#pragma once

#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "tools/vnr-reg/KeyPath.h"
#include "tools/vnr-reg/RegFile.h"

namespace vnr::regtool {

// Owns an open key and closes it.
class OpenKey {
public:
    OpenKey() = default;
    explicit OpenKey(HKEY key) : m_key(key) {}
    OpenKey(OpenKey&& other) noexcept : m_key(other.Release()) {}
    OpenKey& operator=(OpenKey&& other) noexcept;
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    ~OpenKey();

    HKEY Get() const { return m_key; }
    HKEY* Out() { return &m_key; }
    HKEY Release();

private:
    HKEY m_key = nullptr;
};

// Opens an existing key (the root itself when the path names one). Creates
// nothing.
LONG Open(const KeyPath& path, REGSAM access, OpenKey& key);
// Opens a key, creating it and its parents when they are missing.
LONG Create(const KeyPath& path, OpenKey& key);

LONG ReadValues(HKEY key, std::vector<regfile::Value>& values);
LONG ReadSubKeyNames(HKEY key, std::vector<std::u16string>& names);

// The path with each name in the case the registry keeps it.
LONG StoredPath(const KeyPath& path, KeyPath& stored);

// Appends the key and every key below it, parents first, in creation order.
LONG ReadTree(const KeyPath& path, std::vector<regfile::Key>& keys);

// Applies the operations of a parsed file one after another. The key of a
// [KEY] section stays open for the values that follow it. A key or value that
// is already gone counts as deleted.
class Importer {
public:
    LONG Apply(const regfile::Operation& operation);

private:
    LONG KeyFor(const KeyPath& path, HKEY& key);

    OpenKey m_key;
    std::u16string m_keyPath;  // folded, the path m_key is open on
};

// A line of text for a registry error code.
std::string ErrorText(LONG code);

}  // namespace vnr::regtool
