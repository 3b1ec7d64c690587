// The registry calls, written once for both widths of text: char16_t for the
// W calls, char (UTF-8) for the A calls. Names and string data reach the
// database as UTF-16 either way; the A calls convert at their edge and count
// what they hand back in UTF-8 bytes.
#pragma once

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Utf.h"
#include "platform/registry/KeyPath.h"
#include "platform/registry/Machine.h"
#include "platform/registry/Registry.h"

namespace vnr::registry {

// Runs the registry calls against the Machine, most of them in one sequence: a Call takes the lock
// and looks up the handle, then arguments and any right the call needs are checked, then the work
// is done. Reads open a scope with Call::Read, fetch a key's node and copy from it. Writes give
// Machine::Write a work step that changes the Database and a follow step that hands the Machine
// the same change. Codec converts between the caller's width and the stored one. Outputs are set
// only after the last check that can fail, except the sizes and type reported with
// ERROR_MORE_DATA.
inline bool IsTextType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Declared without a body, so that a call made for a character type other than the two below does
// not compile.
template <typename Char>
struct Codec;

// The stored width, so nothing is converted or copied: each function returns a view or span of
// what it was given. What In and DataIn return lasts as long as the caller's buffer, and what Out
// and DataOut return as long as the row or name behind it, so a result taken from a node must be
// used before the read scope ends.
template <>
struct Codec<char16_t> {
    // A null name reads as the empty one, so both reach the same value or path.
    static std::u16string_view In(const char16_t* text) { return text != nullptr ? text : u""; }
    static std::u16string_view Out(std::u16string_view name) { return name; }
    static std::span<const BYTE> DataOut(const ValueRow& value) { return value.data; }
    static std::span<const BYTE> DataIn(DWORD, const BYTE* data, DWORD size) { return {data, size}; }
};

// Each function returns a buffer of its own, which callers must keep in a local while a view of it
// is in use. Sizes change on the way: "ab" with its terminator is 6 bytes as stored and 3 bytes
// here, while a euro sign is 2 bytes as stored and 3 here.
template <>
struct Codec<char> {
    static std::u16string In(const char* text) { return text != nullptr ? Utf8ToUtf16(text) : u""; }
    static std::string Out(std::u16string_view name) { return Utf16ToUtf8(name); }
    // String data is UTF-16LE inside; the A calls see it as UTF-8 (a trailing odd byte is not text and is
    // dropped).
    static std::vector<BYTE> DataOut(const ValueRow& value) {
        if (!IsTextType(value.type)) {
            return value.data;
        }
        // Dividing by 2 rounds down, so 5 stored bytes give 2 units and the fifth byte is left
        // behind.
        std::u16string units(value.data.size() / 2, u'\0');
        // Text of no whole unit has no bytes to copy (and may have no buffer at all).
        if (!units.empty()) {
            std::memcpy(units.data(), value.data.data(), units.size() * 2);
        }
        std::string text = Utf16ToUtf8(units);
        return {text.begin(), text.end()};
    }
    static std::vector<BYTE> DataIn(DWORD type, const BYTE* data, DWORD size) {
        // Leaves before the pointer is touched, since data may be null when size is 0.
        if (size == 0) {
            return {};
        }
        if (!IsTextType(type)) {
            return {data, data + size};
        }
        // The length comes from size and not from a terminator, so terminators inside the data, as
        // between the strings of a REG_MULTI_SZ, are converted along with the rest.
        std::u16string units = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
        std::vector<BYTE> bytes(units.size() * 2);
        std::memcpy(bytes.data(), units.data(), bytes.size());
        return bytes;
    }
};

inline Machine& TheMachine() {
    return Machine::Instance();
}

// What every call begins with: the machine's lock, held for the whole call,
// and the handle looked up (open is nullptr for one that is not open). A call
// that reads nodes begins its read scope with Read, which keeps them valid
// until EndRead or the end of the call.
class Call {
public:
    // Members are initialised in the order they are declared, not in the order written here, so
    // lock must stay declared before open: the handle table is then searched with the lock already
    // held.
    explicit Call(HKEY hKey) : machine(TheMachine()), lock(machine), open(machine.Handles().Find(hKey)) {}
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Returns the scope's status, which callers check before they ask for a node. Calling it again
    // replaces the scope that was open.
    LONG Read() {
        m_scope.emplace(machine);
        return m_scope->Status();
    }
    void EndRead() { m_scope.reset(); }

    Machine& machine;
    const Machine::CallLock lock;
    const OpenKey* const open;

private:
    // Declared last and so destroyed first: the read scope ends while the lock is still held.
    std::optional<Machine::ReadScope> m_scope;
};

// Counts from the handle's own depth, with roots at 0. With the documented limit of 64, a handle
// at depth 62 may be followed by two names but not by three.
inline LONG CheckPathDepth(const OpenKey& parent, std::size_t parts) {
    return parent.depth + static_cast<int>(parts) > kMaxKeyDepth ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// Opens a key in two stages: the path is checked without storage, either by splitting it or by
// finding it remembered, and is then walked inside a read scope. No right is asked of the parent
// handle. samDesired is recorded in the new handle, where later calls test it.
template <typename Char>
LONG OpenKeyCall(HKEY hKey, const Char* lpSubKey, REGSAM samDesired, PHKEY phkResult) {
    Call call(hKey);
    Machine& machine = call.machine;
    if (phkResult == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const OpenKey* parent = call.open;
    if (parent == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    auto path = Codec<Char>::In(lpSubKey);
    // A view of path, which has to stay alive beside it: for the A calls path is the converted
    // string itself.
    std::u16string_view text(path);
    KeyParts parts;
    // The number of names in the path, needed for the depth check and for the new handle's depth.
    // It comes from PathRemembered or from the split, whichever applies.
    std::size_t names = 0;
    // A path found before split then, so it splits now as it did.
    const bool remembered = machine.PathRemembered(parent->key, text, names);
    if (!remembered) {
        if (LONG result = SplitKeyPath(text, parts); result != ERROR_SUCCESS) {
            return result;
        }
        names = parts.size();
    }
    if (LONG result = CheckPathDepth(*parent, names); result != ERROR_SUCCESS) {
        return result;
    }
    if (LONG status = call.Read(); status != ERROR_SUCCESS) {
        return status;
    }
    KeyId key = 0;
    // Two shortcuts have to hold here: the path was remembered, and its walk can still be
    // recalled. When only the first holds, parts is still empty, because the split was skipped
    // above, and it must be filled before WalkPath uses it.
    if (!remembered || !machine.RecallWalk(key)) {
        if (remembered) {
            SplitKeyPath(text, parts);
        }
        if (LONG result = machine.WalkPath(parent->key, text, parts, key); result != ERROR_SUCCESS) {
            return result;
        }
    }
    HKEY opened = machine.Handles().Add({key, samDesired, parent->depth + static_cast<int>(names)});
    if (opened == nullptr) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    *phkResult = opened;
    return ERROR_SUCCESS;
}

// Checks that the handle's key still exists, inside a write.
inline LONG CheckKeyAlive(Machine& machine, Database& db, KeyId key) {
    std::optional<std::uint64_t> written;
    if (!db.KeyWritten(key, written)) {
        return machine.Failed(db);
    }
    return written ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Looks for the key with a read first and starts a write only if that does not find it. The write
// walks the path again from the handle's key, because another process may have created or deleted
// keys in between.
template <typename Char>
LONG CreateKeyCall(HKEY hKey, const Char* lpSubKey, DWORD dwOptions, REGSAM samDesired, PHKEY phkResult,
                   LPDWORD lpdwDisposition) {
    // Handled before this function makes a Call of its own, since OpenKeyCall makes one and takes
    // the lock itself.
    if (lpSubKey == nullptr || lpSubKey[0] == 0) {
        // Creating nothing opens the key itself.
        LONG result = OpenKeyCall<Char>(hKey, lpSubKey, samDesired, phkResult);
        if (result == ERROR_SUCCESS && lpdwDisposition != nullptr) {
            *lpdwDisposition = REG_OPENED_EXISTING_KEY;
        }
        return result;
    }
    Call call(hKey);
    Machine& machine = call.machine;
    if (phkResult == nullptr || dwOptions != REG_OPTION_NON_VOLATILE) {
        return ERROR_INVALID_PARAMETER;
    }
    const OpenKey* parent = call.open;
    if (parent == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    auto path = Codec<Char>::In(lpSubKey);
    KeyParts parts;
    if (LONG result = SplitKeyPath(path, parts); result != ERROR_SUCCESS) {
        return result;
    }
    if (LONG result = CheckPathDepth(*parent, parts.size()); result != ERROR_SUCCESS) {
        return result;
    }
    if (!parent->Allows(KEY_CREATE_SUB_KEY)) {
        return ERROR_ACCESS_DENIED;
    }
    // The depth for the new handle, whichever of the two ways below opens it: a handle at depth 1
    // and a path of two names give 3.
    int depth = parent->depth + static_cast<int>(parts.size());
    // A key that is there already is only opened: no write, so no other process's cache is dropped.
    {
        // Storage that failed has said so already; trying it again for the write would say it twice.
        if (LONG status = call.Read(); status != ERROR_SUCCESS) {
            return status;
        }
        KeyId existing = 0;
        LONG found = machine.Walk(parent->key, parts, existing);
        if (found == ERROR_REGISTRY_IO_FAILED) {
            return found;
        }
        // Results other than success and a storage failure fall through to the write, where
        // CheckKeyAlive tells a handle whose key is gone from a path that is just not there yet.
        if (found == ERROR_SUCCESS) {
            HKEY opened = machine.Handles().Add({existing, samDesired, depth});
            if (opened == nullptr) {
                return ERROR_NOT_ENOUGH_MEMORY;
            }
            *phkResult = opened;
            if (lpdwDisposition != nullptr) {
                *lpdwDisposition = REG_OPENED_EXISTING_KEY;
            }
            return ERROR_SUCCESS;
        }
        call.EndRead();
    }
    // One key made by the write, kept so that the follow step can repeat it. The name is a view of
    // the path text, which outlives both steps.
    struct Made {
        KeyId parent;
        KeyId key;
        std::u16string_view name;
    };
    std::vector<Made> made;
    KeyId key = 0;
    bool created = false;
    // Read once, so that every key made by this call, the parents touched for them and the follow
    // step all carry the same time.
    std::uint64_t now = Machine::Now();
    KeyId from = parent->key;
    auto work = [&](Database& db) {
        if (LONG alive = CheckKeyAlive(machine, db, from); alive != ERROR_SUCCESS) {
            return alive;
        }
        // Starts the list afresh, so that running work again could not leave keys of an earlier
        // run in it.
        made.clear();
        KeyId current = from;
        for (std::u16string_view name : parts) {
            std::u16string folded = FoldCase(name);
            std::optional<KeyId> existing;
            if (!db.FindSubKey(current, folded, existing)) {
                return machine.Failed(db);
            }
            // Set anew for each name, so the last name decides. For a path of two names where just
            // the first exists it goes false, then true, and the caller is told of a new key. If
            // another process made the whole path since the read above, it ends false and the key
            // counts as opened.
            created = !existing;
            if (existing) {
                current = *existing;
                continue;
            }
            KeyId fresh = 0;
            // Making a sub-key also changes its parent, so the parent's last write time moves with
            // it.
            if (!db.InsertKey(current, name, folded, now, fresh) || !db.TouchKey(current, now)) {
                return machine.Failed(db);
            }
            // Names are handled from the top down, so a new parent stands in the list before its
            // own new sub-key, and the follow step meets them in that order.
            made.push_back({current, fresh, name});
            machine.Changed(current);
            machine.Changed(fresh);
            current = fresh;
        }
        key = current;
        return ERROR_SUCCESS;
    };
    auto follow = [&] {
        for (const Made& each : made) {
            machine.FollowKeyCreated(each.parent, each.key, each.name, now);
        }
    };
    LONG result = machine.Write(parent->depth == 0, ERROR_KEY_DELETED, work, follow);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    HKEY opened = machine.Handles().Add({key, samDesired, depth});
    if (opened == nullptr) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    *phkResult = opened;
    if (lpdwDisposition != nullptr) {
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
}

// The largest name or data a key holds, measured as the caller's width counts it.
template <typename Char>
struct KeyMaxima {
    DWORD subKeyName;
    DWORD valueName;
    DWORD valueData;
};

// The wide sizes are kept with the node and are only copied. The UTF-8 ones need every name and
// value encoded, because the longest in units need not be the longest in bytes: three euro signs
// are 3 units and 9 bytes, five ASCII letters 5 units and 5 bytes. The A call therefore costs time
// in proportion to the key's contents.
template <typename Char>
KeyMaxima<Char> MaximaOf(const KeyNode& node) {
    if constexpr (std::is_same_v<Char, char16_t>) {
        return {node.maxSubKeyLength, node.maxValueNameLength, node.maxValueSize};
    } else {
        KeyMaxima<Char> maxima{0, 0, 0};
        for (std::size_t i = 0; i < node.subKeys.size(); ++i) {
            maxima.subKeyName = std::max(maxima.subKeyName,
                                         static_cast<DWORD>(Codec<Char>::Out(node.subKeys.Name(i)).size()));
        }
        for (const ValueRow& value : node.values) {
            maxima.valueName =
                std::max(maxima.valueName, static_cast<DWORD>(Codec<Char>::Out(value.name).size()));
            maxima.valueData =
                std::max(maxima.valueData, static_cast<DWORD>(Codec<Char>::DataOut(value).size()));
        }
        return maxima;
    }
}

// Splits the 64-bit time into halves, low one first: 0x0000000100000002 gives 2 and 1.
inline FILETIME ToFileTime(std::uint64_t written) {
    return {static_cast<DWORD>(written & 0xFFFFFFFFU), static_cast<DWORD>(written >> 32)};
}

// Every output is optional and is filled from one node under one lock, so the counts, maxima and
// time belong together. The class outputs are there for the contract alone and report an empty
// class.
template <typename Char>
LONG QueryInfoKeyCall(HKEY hKey, Char* lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                      LPDWORD lpcchMaxSubKeyLen, LPDWORD lpcchMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcchMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      PFILETIME lpftLastWriteTime) {
    Call call(hKey);
    Machine& machine = call.machine;
    const OpenKey* open = call.open;
    if (open == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (lpReserved != nullptr || (lpClass != nullptr && lpcchClass == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!open->Allows(KEY_QUERY_VALUE)) {
        return ERROR_ACCESS_DENIED;
    }
    if (LONG status = call.Read(); status != ERROR_SUCCESS) {
        return status;
    }
    const KeyNode* node = nullptr;
    if (LONG result = machine.Node(open->key, node); result != ERROR_SUCCESS) {
        return result;
    }
    // Keys have no class: it reads as empty text, which needs room for its terminator.
    if (lpClass != nullptr && *lpcchClass < 1) {
        *lpcchClass = 1;
        return ERROR_MORE_DATA;
    }
    if (lpClass != nullptr) {
        lpClass[0] = 0;
    }
    if (lpcchClass != nullptr) {
        *lpcchClass = 0;
    }
    KeyMaxima<Char> maxima = MaximaOf<Char>(*node);
    if (lpcSubKeys != nullptr) {
        *lpcSubKeys = static_cast<DWORD>(node->subKeys.size());
    }
    if (lpcchMaxSubKeyLen != nullptr) {
        *lpcchMaxSubKeyLen = maxima.subKeyName;
    }
    if (lpcchMaxClassLen != nullptr) {
        *lpcchMaxClassLen = 0;
    }
    if (lpcValues != nullptr) {
        *lpcValues = static_cast<DWORD>(node->values.size());
    }
    if (lpcchMaxValueNameLen != nullptr) {
        *lpcchMaxValueNameLen = maxima.valueName;
    }
    if (lpcbMaxValueLen != nullptr) {
        *lpcbMaxValueLen = maxima.valueData;
    }
    if (lpcbSecurityDescriptor != nullptr) {
        *lpcbSecurityDescriptor = 0;
    }
    if (lpftLastWriteTime != nullptr) {
        *lpftLastWriteTime = ToFileTime(node->written);
    }
    return ERROR_SUCCESS;
}

// With a null lpData it succeeds and reports the type and size, which is how a caller learns how
// large a buffer to bring. A null or empty name asks for the value whose name is empty.
template <typename Char>
LONG QueryValueCall(HKEY hKey, const Char* lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                    LPDWORD lpcbData) {
    Call call(hKey);
    Machine& machine = call.machine;
    const OpenKey* open = call.open;
    if (open == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    auto name = Codec<Char>::In(lpValueName);
    if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr) ||
        std::u16string_view(name).size() > kMaxValueNameLength) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!open->Allows(KEY_QUERY_VALUE)) {
        return ERROR_ACCESS_DENIED;
    }
    if (LONG status = call.Read(); status != ERROR_SUCCESS) {
        return status;
    }
    const KeyNode* node = nullptr;
    if (LONG result = machine.Node(open->key, node); result != ERROR_SUCCESS) {
        return result;
    }
    const ValueRow* value = node->FindValue(name);
    if (value == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    // Kept in a local because data is a span over it: for the A calls this is a freshly converted
    // buffer.
    auto encoded = Codec<Char>::DataOut(*value);
    std::span<const BYTE> data(encoded);
    auto size = static_cast<DWORD>(data.size());
    // The size is compared as the caller's width counts it, and an exact fit is enough. A 4-byte
    // value and a 2-byte buffer give ERROR_MORE_DATA with 4 reported and the buffer untouched.
    if (lpData != nullptr && *lpcbData < size) {
        *lpcbData = size;
        if (lpType != nullptr) {
            *lpType = value->type;
        }
        return ERROR_MORE_DATA;
    }
    // Empty data may have no buffer behind it, and memcpy must not be given a null pointer even
    // for no bytes.
    if (lpData != nullptr && size > 0) {
        std::memcpy(lpData, data.data(), size);
    }
    if (lpType != nullptr) {
        *lpType = value->type;
    }
    if (lpcbData != nullptr) {
        *lpcbData = size;
    }
    return ERROR_SUCCESS;
}

// Stores the value and moves the key's last write time in one work step. dwType is stored as given
// and is not checked against the size or form of the data.
template <typename Char>
LONG SetValueCall(HKEY hKey, const Char* lpValueName, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    Call call(hKey);
    Machine& machine = call.machine;
    const OpenKey* open = call.open;
    if (open == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    auto name = Codec<Char>::In(lpValueName);
    if (std::u16string_view(name).size() > kMaxValueNameLength || cbData > kMaxValueDataSize ||
        (lpData == nullptr && cbData > 0)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!open->Allows(KEY_SET_VALUE)) {
        return ERROR_ACCESS_DENIED;
    }
    auto stored = Codec<Char>::DataIn(dwType, lpData, cbData);
    std::span<const BYTE> data(stored);
    // Checked again because conversion can enlarge text: 600,000 ASCII bytes pass the first check
    // against 1 MiB but become 1,200,000 bytes of UTF-16 and are refused here.
    if (data.size() > kMaxValueDataSize) {
        return ERROR_INVALID_PARAMETER;
    }
    KeyId key = open->key;
    std::u16string_view view(name);
    std::u16string folded = FoldCase(view);
    std::uint64_t now = Machine::Now();
    auto work = [&](Database& db) {
        // A handle can outlive its key, so the key is looked for inside the write itself, before a
        // value is stored under an id that is gone.
        if (LONG alive = CheckKeyAlive(machine, db, key); alive != ERROR_SUCCESS) {
            return alive;
        }
        if (!db.SetValue(key, view, folded, dwType, data) || !db.TouchKey(key, now)) {
            return machine.Failed(db);
        }
        machine.Changed(key);
        return ERROR_SUCCESS;
    };
    auto follow = [&] {
        // Builds a row that owns copies of the name and bytes, because view and data may point
        // into the caller's buffers, which last no longer than this call.
        machine.FollowValueSet(
            key, ValueRow{std::u16string(view), folded, dwType, std::vector<BYTE>(data.begin(), data.end())},
            now);
    };
    return machine.Write(open->depth == 0, ERROR_KEY_DELETED, work, follow);
}

template <typename Char>
LONG DeleteValueCall(HKEY hKey, const Char* lpValueName) {
    Call call(hKey);
    Machine& machine = call.machine;
    const OpenKey* open = call.open;
    if (open == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    auto name = Codec<Char>::In(lpValueName);
    if (std::u16string_view(name).size() > kMaxValueNameLength) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!open->Allows(KEY_SET_VALUE)) {
        return ERROR_ACCESS_DENIED;
    }
    KeyId key = open->key;
    // Through a root handle Write is given ERROR_FILE_NOT_FOUND, through a deeper one
    // ERROR_KEY_DELETED. These are the answers that work itself gives for a missing value and for
    // a handle whose key is gone.
    LONG whenAbsent = open->depth == 0 ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    std::u16string folded = FoldCase(name);
    std::uint64_t now = Machine::Now();
    auto work = [&](Database& db) {
        if (LONG alive = CheckKeyAlive(machine, db, key); alive != ERROR_SUCCESS) {
            return alive;
        }
        bool deleted = false;
        if (!db.DeleteValue(key, folded, deleted)) {
            return machine.Failed(db);
        }
        // Returns before the key is touched or marked as changed, so deleting a value that is not
        // there does not move the key's last write time.
        if (!deleted) {
            return ERROR_FILE_NOT_FOUND;
        }
        if (!db.TouchKey(key, now)) {
            return machine.Failed(db);
        }
        machine.Changed(key);
        return ERROR_SUCCESS;
    };
    return machine.Write(false, whenAbsent, work, [&] { machine.FollowValueDeleted(key, folded, now); });
}

// Finds the target inside the write, name by name from the handle's key, and removes it with
// everything below it. The handle given needs KEY_CREATE_SUB_KEY, also when an empty path makes
// its own key the target.
template <typename Char>
LONG DeleteKeyCall(HKEY hKey, const Char* lpSubKey) {
    Call call(hKey);
    Machine& machine = call.machine;
    const OpenKey* open = call.open;
    if (open == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (lpSubKey == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    auto path = Codec<Char>::In(lpSubKey);
    KeyParts parts;
    if (LONG result = SplitKeyPath(path, parts); result != ERROR_SUCCESS) {
        return result;
    }
    if (LONG result = CheckPathDepth(*open, parts.size()); result != ERROR_SUCCESS) {
        return result;
    }
    if (!open->Allows(KEY_CREATE_SUB_KEY)) {
        return ERROR_ACCESS_DENIED;
    }
    // An empty path on a root handle would delete the root, so it is refused before any write
    // begins.
    if (parts.empty() && open->depth == 0) {
        return ERROR_ACCESS_DENIED;
    }
    KeyId from = open->key;
    LONG whenAbsent = open->depth == 0 ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    KeyId target = from;
    // Set by work, which succeeds only when it holds a key; the follow step relies on that when it
    // dereferences it.
    std::optional<KeyId> parent;
    std::vector<KeyId> tree;
    std::uint64_t now = Machine::Now();
    auto work = [&](Database& db) {
        if (LONG alive = CheckKeyAlive(machine, db, from); alive != ERROR_SUCCESS) {
            return alive;
        }
        // An empty path deletes the key of the handle itself.
        target = from;
        for (std::u16string_view name : parts) {
            std::optional<KeyId> sub;
            if (!db.FindSubKey(target, FoldCase(name), sub)) {
                return machine.Failed(db);
            }
            if (!sub) {
                return ERROR_FILE_NOT_FOUND;
            }
            target = *sub;
        }
        if (!db.KeyParent(target, parent)) {
            return machine.Failed(db);
        }
        // A key without a parent is a root. This check rests on the database, where the one before
        // the write rests on the handle's depth.
        if (!parent) {
            return ERROR_ACCESS_DENIED;
        }
        tree.clear();
        // The ids below the target have to be collected before the deletion, since afterwards the
        // tree is no longer there to be listed. They are needed for marking each key as changed
        // and for the follow step.
        if (!db.SubTree(target, tree) || !db.DeleteTree(target) || !db.TouchKey(*parent, now)) {
            return machine.Failed(db);
        }
        machine.Changed(*parent);
        for (KeyId gone : tree) {
            machine.Changed(gone);
        }
        return ERROR_SUCCESS;
    };
    return machine.Write(false, whenAbsent, work,
                         [&] { machine.FollowKeyDeleted(*parent, target, tree, now); });
}

// Hands out the sub-key at dwIndex. A caller counts up from 0 until ERROR_NO_MORE_ITEMS, which is
// also the answer for a key without sub-keys.
template <typename Char>
LONG EnumKeyCall(HKEY hKey, DWORD dwIndex, Char* lpName, LPDWORD lpcchName, LPDWORD lpReserved, Char* lpClass,
                 LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    Call call(hKey);
    Machine& machine = call.machine;
    const OpenKey* open = call.open;
    if (open == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (lpName == nullptr || lpcchName == nullptr || lpReserved != nullptr ||
        (lpClass != nullptr && lpcchClass == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!open->Allows(KEY_ENUMERATE_SUB_KEYS)) {
        return ERROR_ACCESS_DENIED;
    }
    if (LONG status = call.Read(); status != ERROR_SUCCESS) {
        return status;
    }
    const KeyNode* node = nullptr;
    if (LONG result = machine.Node(open->key, node); result != ERROR_SUCCESS) {
        return result;
    }
    if (dwIndex >= node->subKeys.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const SubKeyRow& sub = node->subKeys[dwIndex];
    std::uint64_t written = 0;
    // The time belongs to the sub-key's own node, which is fetched only when asked for, so listing
    // names alone does without it. sub still refers into the first node meanwhile, and the read
    // scope keeps both valid.
    if (lpftLastWriteTime != nullptr) {
        const KeyNode* child = nullptr;
        if (LONG result = machine.Node(sub.id, child); result != ERROR_SUCCESS) {
            return result;
        }
        written = child->written;
    }
    auto encoded = Codec<Char>::Out(node->subKeys.Name(sub));
    std::basic_string_view<Char> name(encoded);
    // Room for the terminator is counted in what is needed but not in what success reports: "Run"
    // needs 4, and 3 comes back.
    auto needed = static_cast<DWORD>(name.size() + 1);
    bool classFits = lpClass == nullptr || *lpcchClass >= 1;
    // A class buffer without room fails the call just as a short name buffer does. Both needed
    // sizes are then reported, including the one that was large enough.
    if (*lpcchName < needed || !classFits) {
        *lpcchName = needed;
        if (lpcchClass != nullptr) {
            *lpcchClass = 1;
        }
        return ERROR_MORE_DATA;
    }
    std::copy(name.begin(), name.end(), lpName);
    lpName[name.size()] = 0;
    *lpcchName = static_cast<DWORD>(name.size());
    if (lpClass != nullptr) {
        lpClass[0] = 0;
    }
    if (lpcchClass != nullptr) {
        *lpcchClass = 0;
    }
    if (lpftLastWriteTime != nullptr) {
        *lpftLastWriteTime = ToFileTime(written);
    }
    return ERROR_SUCCESS;
}

// Works as EnumKeyCall does, for the values of the key, and can return type and data in the same
// call. With a null lpData the data size is only reported, but the name must still fit.
template <typename Char>
LONG EnumValueCall(HKEY hKey, DWORD dwIndex, Char* lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    Call call(hKey);
    Machine& machine = call.machine;
    const OpenKey* open = call.open;
    if (open == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (lpValueName == nullptr || lpcchValueName == nullptr || lpReserved != nullptr ||
        (lpData != nullptr && lpcbData == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!open->Allows(KEY_QUERY_VALUE)) {
        return ERROR_ACCESS_DENIED;
    }
    if (LONG status = call.Read(); status != ERROR_SUCCESS) {
        return status;
    }
    const KeyNode* node = nullptr;
    if (LONG result = machine.Node(open->key, node); result != ERROR_SUCCESS) {
        return result;
    }
    if (dwIndex >= node->values.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const ValueRow& value = node->values[dwIndex];
    // The encoded name and data stay in locals because name and data below are views of them.
    auto encodedName = Codec<Char>::Out(value.name);
    std::basic_string_view<Char> name(encodedName);
    auto encodedData = Codec<Char>::DataOut(value);
    std::span<const BYTE> data(encodedData);
    auto nameNeeded = static_cast<DWORD>(name.size() + 1);
    auto size = static_cast<DWORD>(data.size());
    // Nothing is written unless everything fits; then both sizes say what is needed.
    if (*lpcchValueName < nameNeeded || (lpData != nullptr && *lpcbData < size)) {
        *lpcchValueName = nameNeeded;
        if (lpcbData != nullptr) {
            *lpcbData = size;
        }
        if (lpType != nullptr) {
            *lpType = value.type;
        }
        return ERROR_MORE_DATA;
    }
    std::copy(name.begin(), name.end(), lpValueName);
    lpValueName[name.size()] = 0;
    *lpcchValueName = static_cast<DWORD>(name.size());
    if (lpData != nullptr && size > 0) {
        std::memcpy(lpData, data.data(), size);
    }
    if (lpType != nullptr) {
        *lpType = value.type;
    }
    if (lpcbData != nullptr) {
        *lpcbData = size;
    }
    return ERROR_SUCCESS;
}

// The Call is made for its lock. Whether the handle was open is decided by Remove, so closing one
// twice gives ERROR_INVALID_HANDLE the second time, unless its value has been handed out again.
inline LONG CloseKeyCall(HKEY hKey) {
    Call call(hKey);
    Machine& machine = call.machine;
    return machine.Handles().Remove(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // namespace vnr::registry
