/*
 * Wraps the registry calls in an owning handle and in functions that return a LONG status, with
 * ERROR_SUCCESS for success. For reading, ReadTree first has StoredPath look up the stored
 * spelling of each name, then walks down recursively and collects one block of values per key. For
 * writing, an Importer takes the parsed operations in file order and keeps its last key open
 * between calls, so the order of Apply calls matters. The reading functions gather into locals and
 * hand the result over at the end, so a failed call leaves the caller's output as it was.
 */
#include "tools/vnr-reg/RegistryTree.h"

#include <iterator>
#include <optional>

#include "platform/base/Utf.h"

namespace vnr::regtool {

OpenKey& OpenKey::operator=(OpenKey&& other) noexcept {
    // Without this test a self-move would close the handle and then store the closed handle again.
    if (this != &other) {
        if (m_key != nullptr) {
            RegCloseKey(m_key);
        }
        m_key = other.Release();
    }
    return *this;
}

OpenKey::~OpenKey() {
    if (m_key != nullptr) {
        RegCloseKey(m_key);
    }
}

// Gives up ownership: the caller must now close the handle, and the destructor finds null and does
// nothing. Both move operations rely on this.
HKEY OpenKey::Release() {
    HKEY key = m_key;
    m_key = nullptr;
    return key;
}

LONG Open(const KeyPath& path, REGSAM access, OpenKey& key) {
    // Out() hands over the raw handle slot without closing what it holds, so the call fills a
    // fresh object. The caller's key is replaced, and its old handle closed, only on success.
    OpenKey opened;
    const LONG result = RegOpenKeyExW(path.root, path.subKey.c_str(), 0, access, opened.Out());
    if (result == ERROR_SUCCESS) {
        key = std::move(opened);
    }
    return result;
}

// Succeeds for a key that exists as well as for a new one. The disposition argument is null, so
// the caller cannot learn which of the two happened.
LONG Create(const KeyPath& path, OpenKey& key) {
    OpenKey created;
    const LONG result = RegCreateKeyExW(path.root, path.subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS, nullptr, created.Out(), nullptr);
    if (result == ERROR_SUCCESS) {
        key = std::move(created);
    }
    return result;
}

namespace {

struct KeyInfo {
    DWORD subKeys = 0;
    DWORD maxSubKeyChars = 0;
    DWORD values = 0;
    DWORD maxValueNameChars = 0;
    DWORD maxValueBytes = 0;
};

LONG QueryInfo(HKEY key, KeyInfo& info) {
    return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &info.subKeys, &info.maxSubKeyChars, nullptr,
                            &info.values, &info.maxValueNameChars, &info.maxValueBytes, nullptr, nullptr);
}

}  // namespace

LONG ReadValues(HKEY key, std::vector<regfile::Value>& values) {
    KeyInfo info;
    LONG result = QueryInfo(key, info);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    std::vector<regfile::Value> read;
    // The reported maximum does not count the terminator, but the enumeration needs room for it: a
    // longest name of 7 characters asks for a buffer of 8.
    std::u16string name(info.maxValueNameChars + 1, u'\0');
    std::vector<BYTE> data(info.maxValueBytes);
    for (DWORD index = 0;; index++) {
        // Both sizes are in-out arguments: they go in as the room available and come back as the
        // length used. They must be reset on each pass, or a short value would shrink the room for
        // the next one.
        DWORD nameChars = static_cast<DWORD>(name.size());
        DWORD bytes = static_cast<DWORD>(data.size());
        DWORD type = 0;
        result = RegEnumValueW(key, index, name.data(), &nameChars, nullptr, &type, data.data(), &bytes);
        if (result == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (result == ERROR_MORE_DATA) {
            // Another process wrote a larger value meanwhile: ask again.
            return ReadValues(key, values);
        }
        if (result != ERROR_SUCCESS) {
            return result;
        }
        read.push_back(regfile::Value{name.substr(0, nameChars), type,
                                      std::vector<BYTE>(data.begin(), data.begin() + bytes)});
    }
    values = std::move(read);
    return ERROR_SUCCESS;
}

LONG ReadSubKeyNames(HKEY key, std::vector<std::u16string>& names) {
    KeyInfo info;
    LONG result = QueryInfo(key, info);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    std::vector<std::u16string> read;
    std::u16string name(info.maxSubKeyChars + 1, u'\0');
    for (DWORD index = 0;; index++) {
        DWORD chars = static_cast<DWORD>(name.size());
        result = RegEnumKeyExW(key, index, name.data(), &chars, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (result == ERROR_MORE_DATA) {
            // A longer name appeared after the buffer was measured. The call starts over at index
            // 0 with new sizes, and the names in read are dropped, so none is listed twice.
            return ReadSubKeyNames(key, names);
        }
        if (result != ERROR_SUCCESS) {
            return result;
        }
        read.push_back(name.substr(0, chars));
    }
    names = std::move(read);
    return ERROR_SUCCESS;
}

// Goes down one name at a time, listing the sub-keys of each level and comparing them case-folded.
// A path that is only a root skips the loop and succeeds without a registry call, so success does
// not prove that a root can be opened.
LONG StoredPath(const KeyPath& path, KeyPath& stored) {
    KeyPath current{path.root, path.rootName, {}};
    std::u16string_view rest = path.subKey;
    while (!rest.empty()) {
        // For Software\VNR the first pass finds the slash at 8, takes "Software" and leaves "VNR".
        // The second finds no slash, takes "VNR" and leaves nothing, which ends the loop.
        const std::size_t slash = rest.find(u'\\');
        const std::u16string_view wanted = rest.substr(0, slash);
        rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash + 1);

        OpenKey key;
        LONG result = Open(current, KEY_READ, key);
        std::vector<std::u16string> names;
        if (result == ERROR_SUCCESS) {
            result = ReadSubKeyNames(key.Get(), names);
        }
        if (result != ERROR_SUCCESS) {
            return result;
        }
        const std::u16string folded = FoldCase(wanted);
        std::optional<std::u16string> match;
        for (const std::u16string& name : names) {
            if (FoldCase(name) == folded) {
                match = name;
            }
        }
        if (!match) {
            return ERROR_FILE_NOT_FOUND;
        }
        current = current.Child(*match);
    }
    stored = current;
    return ERROR_SUCCESS;
}

namespace {

LONG ReadTreeFrom(const KeyPath& path, std::vector<regfile::Key>& keys) {
    OpenKey key;
    LONG result = Open(path, KEY_READ, key);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    regfile::Key block{path.Full(), {}};
    result = ReadValues(key.Get(), block.values);
    std::vector<std::u16string> names;
    if (result == ERROR_SUCCESS) {
        result = ReadSubKeyNames(key.Get(), names);
    }
    if (result != ERROR_SUCCESS) {
        return result;
    }
    // The block is added once both its values and its sub-key names were read, and before the
    // recursion, which puts parents ahead of their children.
    keys.push_back(std::move(block));
    for (const std::u16string& name : names) {
        result = ReadTreeFrom(path.Child(name), keys);
        // A sub-key removed by another process since it was listed is simply gone.
        if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
            return result;
        }
    }
    return ERROR_SUCCESS;
}

}  // namespace

LONG ReadTree(const KeyPath& path, std::vector<regfile::Key>& keys) {
    KeyPath stored;
    LONG result = StoredPath(path, stored);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    // A separate list keeps a tree that failed halfway out of keys, which may already hold other
    // trees.
    std::vector<regfile::Key> read;
    result = ReadTreeFrom(stored, read);
    if (result == ERROR_SUCCESS) {
        keys.insert(keys.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    }
    return result;
}

// Lends the handle of m_key, creating the key when it is missing. The caller must not close it,
// and it stays valid until another path is asked for or a DeleteKey operation resets it.
LONG Importer::KeyFor(const KeyPath& path, HKEY& key) {
    const std::u16string folded = FoldCase(path.Full());
    if (m_key.Get() == nullptr || folded != m_keyPath) {
        // Reset before Create: if that fails, m_key stays null, so the old m_keyPath cannot match
        // on the next call.
        m_key = OpenKey();
        const LONG result = Create(path, m_key);
        if (result != ERROR_SUCCESS) {
            return result;
        }
        m_keyPath = folded;
    }
    key = m_key.Get();
    return ERROR_SUCCESS;
}

LONG Importer::Apply(const regfile::Operation& operation) {
    std::string error;
    // The file was read with the rules for new names already.
    const std::optional<KeyPath> path = ParseKeyPath(operation.keyPath, error, NameUse::Find);
    if (!path) {
        return ERROR_INVALID_PARAMETER;
    }
    HKEY key = nullptr;
    LONG result = ERROR_SUCCESS;
    switch (operation.action) {
        case regfile::Action::CreateKey:
            return KeyFor(*path, key);
        case regfile::Action::DeleteKey: {
            // The open key may lie below the one deleted.
            m_key = OpenKey();
            OpenKey parent;
            result = Open(path->Parent(), KEY_ALL_ACCESS, parent);
            if (result == ERROR_SUCCESS) {
                result = RegDeleteKeyW(parent.Get(), path->Leaf().c_str());
            }
            // A missing parent gives the same code as a missing key, so deleting below a path that
            // does not exist also succeeds.
            return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
        }
        case regfile::Action::SetValue: {
            const regfile::Value& value = operation.value;
            result = KeyFor(*path, key);
            if (result == ERROR_SUCCESS) {
                // The last argument counts bytes, not characters, and the data goes in as parsed,
                // with no terminator added here.
                result = RegSetValueExW(key, value.name.c_str(), 0, value.type, value.data.data(),
                                        static_cast<DWORD>(value.data.size()));
            }
            return result;
        }
        case regfile::Action::DeleteValue:
            result = KeyFor(*path, key);
            if (result == ERROR_SUCCESS) {
                result = RegDeleteValueW(key, operation.value.name.c_str());
            }
            return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
    }
    return ERROR_INVALID_PARAMETER;
}

std::string ErrorText(LONG code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
            return "not found";
        case ERROR_ACCESS_DENIED:
            return "access denied";
        case ERROR_INVALID_HANDLE:
            return "invalid handle";
        case ERROR_INVALID_PARAMETER:
            return "the registry refuses this name or data";
        case ERROR_REGISTRY_IO_FAILED:
            return "the registry could not be read or written";
        case ERROR_KEY_DELETED:
            return "the key was deleted meanwhile";
        default:
            return "registry error " + std::to_string(code);
    }
}

}  // namespace vnr::regtool
