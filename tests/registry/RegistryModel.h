// A plain in-memory registry written from the calls' contracts alone, and a
// driver that runs the same random calls against it and against the real
// registry, comparing every result code and every output. The model check
// test drives it from a seeded generator; the registry's fuzz target drives
// it from the fuzzer's bytes.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/base/Utf.h"
#include "platform/registry/Registry.h"

namespace vnr::registry::model {

// Where the driver's choices come from.
class Chooser {
public:
    virtual ~Chooser() = default;
    // A number from 0 to count - 1.
    virtual std::size_t Pick(std::size_t count) = 0;
    // A source without an end keeps this default.
    virtual bool Exhausted() const { return false; }
};

// Repeats the same choices for the same seed, so a failing run can be replayed.
class SeededChooser : public Chooser {
public:
    explicit SeededChooser(std::uint32_t seed) : m_random(seed) {}
    std::size_t Pick(std::size_t count) override {
        // The count must be at least 1, since 0 - 1 would wrap to the largest size.
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(m_random);
    }

private:
    std::mt19937 m_random;
};

// Spends one byte on each choice and does not own the bytes, which must outlive it.
class ByteChooser : public Chooser {
public:
    ByteChooser(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::size_t Pick(std::size_t count) override {
        // Past the end each choice is 0, so a step begun on the last byte can still finish.
        if (m_at >= m_size) {
            m_at++;
            return 0;
        }
        // A byte of 30 with a count of 12 picks 6. One byte reaches at most the first 256 options,
        // however large the count.
        return m_data[m_at++] % count;
    }
    bool Exhausted() const override { return m_at >= m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// Text data is kept as the registry stores it: UTF-16 bytes, low byte first, with a terminator
// only if the writer supplied one.
struct Value {
    std::u16string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

// A node of the model tree. Each key owns its sub-keys through unique_ptr, so its address stays
// the same when the parent's list grows; handles and parent pointers rely on that.
struct Key {
    std::u16string name;
    // Null for a root, and this is how the driver tells roots from other keys.
    Key* parent = nullptr;
    std::vector<std::unique_ptr<Key>> subKeys;  // creation order
    std::vector<Value> values;                  // creation order
    // Set once the key or one of its ancestors is deleted, and not cleared again. A key made later
    // under the same name is a new object.
    bool deleted = false;

    Key* Find(std::u16string_view wanted) {
        // Both sides are folded, so "Cards" and "CARDS" name the same key while the stored
        // spelling stays as first written.
        const std::u16string folded = FoldCase(wanted);
        for (const auto& sub : subKeys) {
            if (FoldCase(sub->name) == folded) {
                return sub.get();
            }
        }
        return nullptr;
    }
    // The pointer leads into the values vector and is good only until a value is added or erased.
    Value* FindValue(std::u16string_view wanted) {
        const std::u16string folded = FoldCase(wanted);
        for (Value& value : values) {
            if (FoldCase(value.name) == folded) {
                return &value;
            }
        }
        return nullptr;
    }
    // A root is at depth 0 and a key directly under it at 1. The driver adds this to the number of
    // path parts to check the limit of 64.
    int Depth() const { return parent == nullptr ? 0 : parent->Depth() + 1; }
    // The path from the root, as a second process names it.
    std::u16string Path() const {
        // Stops one level below the root so that the root's name is left out: a\b under
        // HKEY_CURRENT_USER gives "a\b". A root itself gives its own name.
        if (parent == nullptr || parent->parent == nullptr) {
            return name;
        }
        return parent->Path() + u"\\" + name;
    }
};

// Marks the whole subtree, because a handle to a key further down must also report the deletion.
inline void MarkDeleted(Key& key) {
    key.deleted = true;
    for (const auto& sub : key.subKeys) {
        MarkDeleted(*sub);
    }
}

// Opens or makes each key of parts below from; created says whether the last was made.
inline Key* MakePath(Key* from, const std::vector<std::u16string>& parts, bool& created) {
    Key* key = from;
    // Overwritten for each part, so it ends up describing the last one. With a present and b
    // missing, a\b passes through false and ends true. No parts at all returns from with created
    // false.
    created = false;
    for (const std::u16string& part : parts) {
        Key* next = key->Find(part);
        created = next == nullptr;
        if (created) {
            auto made = std::make_unique<Key>();
            made->name = part;
            made->parent = key;
            // The raw pointer is taken before the move below empties made.
            next = made.get();
            key->subKeys.push_back(std::move(made));
        }
        key = next;
    }
    return key;
}

inline void SetValue(Key& key, const std::u16string& name, DWORD type, const std::vector<BYTE>& data) {
    // An existing value keeps its place and its first spelling and changes only type and data; a
    // new one goes to the end. Enumeration by index depends on this order.
    if (Value* value = key.FindValue(name)) {
        value->type = type;
        value->data = data;
    } else {
        key.values.push_back({name, type, data});
    }
}

// A key path checked as the calls check it; nullopt is ERROR_INVALID_PARAMETER.
inline std::optional<std::vector<std::u16string>> SplitPath(std::u16string_view path) {
    std::vector<std::u16string> parts;
    // An empty path is valid and means the key itself, so it gives an empty list and not nullopt.
    if (path.empty()) {
        return parts;
    }
    // One trailing backslash is allowed: "a\" gives the single part a. A path of just "\" becomes
    // empty here and is then refused for its empty part.
    if (path.back() == u'\\') {
        path.remove_suffix(1);
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find(u'\\', start);
        const std::u16string_view part =
            path.substr(start, end == std::u16string_view::npos ? end : end - start);
        // An empty part comes from a leading or doubled backslash, as in "\a" or "a\\b". A part
        // may have up to 259 units; 260 is too long.
        if (part.empty() || part.size() > 259) {
            return std::nullopt;
        }
        parts.emplace_back(part);
        if (end == std::u16string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// The types whose data the A calls convert between UTF-8 and UTF-16. Data of other types passes
// through them byte for byte.
inline bool IsText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// A name as a caller of the W calls (UTF-16) or of the A calls (UTF-8) sees it.
template <typename Char>
std::basic_string<Char> Seen(const std::u16string& name) {
    // Chosen at compile time, since the two branches return different string types.
    if constexpr (std::is_same_v<Char, char>) {
        return Utf16ToUtf8(name);
    } else {
        return name;
    }
}

// Data as the A calls see it: text as UTF-8 (a trailing odd byte is no text),
// anything else as it is stored.
inline std::vector<BYTE> SeenByA(const Value& value) {
    if (!IsText(value.type)) {
        return value.data;
    }
    std::u16string units;
    // The bound i + 1 < size drops a last odd byte: 7 bytes give 3 units. The bytes 41 00 E9 00
    // become the units 0041 and 00E9, and then the UTF-8 bytes 41 C3 A9. Zero units are kept, so a
    // stored terminator comes back as one zero byte.
    for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
        units += static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8));
    }
    const std::string text = Utf16ToUtf8(units);
    return {text.begin(), text.end()};
}

// What the A calls store for the bytes they are given.
inline std::vector<BYTE> StoredByA(DWORD type, const std::vector<BYTE>& data) {
    if (!IsText(type)) {
        return data;
    }
    std::vector<BYTE> stored;
    // The size is passed along, so zero bytes inside the data are converted too instead of ending
    // it. ASCII text doubles in size here: 41 42 is stored as 41 00 42 00.
    for (char16_t unit :
         Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))) {
        stored.push_back(static_cast<BYTE>(unit & 0xFF));
        stored.push_back(static_cast<BYTE>(unit >> 8));
    }
    return stored;
}

// The overloads of EnumKey and EnumValue choose the W or the A call by the type of the name
// buffer, which lets one template test both.
inline LONG EnumKey(HKEY key, DWORD index, char16_t* name, DWORD* size) {
    return RegEnumKeyExW(key, index, name, size, nullptr, nullptr, nullptr, nullptr);
}
inline LONG EnumKey(HKEY key, DWORD index, char* name, DWORD* size) {
    return RegEnumKeyExA(key, index, name, size, nullptr, nullptr, nullptr, nullptr);
}
inline LONG EnumValue(HKEY key, DWORD index, char16_t* name, DWORD* size, DWORD* type, BYTE* data,
                      DWORD* bytes) {
    return RegEnumValueW(key, index, name, size, nullptr, type, data, bytes);
}
inline LONG EnumValue(HKEY key, DWORD index, char* name, DWORD* size, DWORD* type, BYTE* data, DWORD* bytes) {
    return RegEnumValueA(key, index, name, size, nullptr, type, data, bytes);
}

// Runs one random call at a time on the real registry and on the model tree, then compares them.
// Each operation makes its choices, calls the registry, works out the expected code from the model
// alone, and changes the model only if that code is success. The two sides must therefore stay in
// step, and a difference in one step can cause further reports in later ones.
class Driver {
public:
    using Failure = std::function<void(const std::string&)>;

    Driver(std::filesystem::path folder, std::filesystem::path elsewhere, Failure fail, bool allowFork)
        : m_folder(std::move(folder)),
          m_elsewhere(std::move(elsewhere)),
          m_fail(std::move(fail)),
          m_allowFork(allowFork) {
        // Handles point into m_roots, so the roots must stay where they are while the driver
        // lives.
        m_roots[0].name = u"HKEY_CURRENT_USER";
        m_roots[1].name = u"HKEY_LOCAL_MACHINE";
        // The folder is set before the first call, so that no step reaches another registry.
        UseFolder(m_folder);
        // The two roots must be the first two handles, because reopening the database cuts the
        // list back to exactly these.
        m_handles.push_back({HKEY_CURRENT_USER, &m_roots[0], KEY_ALL_ACCESS, true});
        m_handles.push_back({HKEY_LOCAL_MACHINE, &m_roots[1], KEY_ALL_ACCESS, true});
    }
    ~Driver() {
        for (const Handle& handle : m_handles) {
            // Handles already closed by a step are skipped, and so are the roots, which are not
            // closed anywhere in the driver.
            if (handle.open && handle.key->parent != nullptr) {
                RegCloseKey(handle.real);
            }
        }
    }

    void Step(Chooser& choose) {
        // Creating a key and setting a value each get two of the twelve numbers, so that the tree
        // fills faster than the deletions empty it.
        switch (choose.Pick(12)) {
            case 0:
            case 1:
                Create(choose);
                break;
            case 2:
                Open(choose);
                break;
            case 3:
            case 4:
                SetValue(choose);
                break;
            case 5:
                QueryValue(choose);
                break;
            case 6:
                DeleteValue(choose);
                break;
            case 7:
                DeleteKey(choose);
                break;
            case 8:
                EnumKey(choose);
                break;
            case 9:
                EnumValue(choose);
                break;
            case 10:
                QueryInfo(choose);
                break;
            default:
                Other(choose);
                break;
        }
        // Counted after the call, so failure messages number the steps from 0.
        m_step++;
    }

private:
    // Pairs a real handle with the model key it should name and the access it was opened with. A
    // closed handle stays in the list with open set to false, so later steps use it again and
    // expect ERROR_INVALID_HANDLE.
    struct Handle {
        HKEY real;
        Key* key;
        REGSAM access;
        bool open;
    };

    void Expect(bool ok, const std::string& what) {
        // Reports through the callback and returns, so whether the run goes on after a failure is
        // up to the callback.
        if (!ok) {
            m_fail("step " + std::to_string(m_step) + ": " + what);
        }
    }
    void ExpectCode(LONG model, LONG real, const std::string& call) {
        Expect(model == real,
               call + ": the model says " + std::to_string(model) + ", the registry " + std::to_string(real));
    }

    // The reference is lost when m_handles grows, so Open and Create add their new handle after
    // their last use of it.
    Handle& PickHandle(Chooser& choose) { return m_handles[choose.Pick(m_handles.size())]; }

    std::u16string PickName(Chooser& choose) {
        // Several names differ only in case, two of them outside ASCII, so that lookups have to
        // fold case to find the same key.
        static const char16_t* const kNames[] = {
            u"a", u"A", u"b", u"Cards", u"CARDS", u"\u00e9t\u00e9", u"\u00c9T\u00c9", u"x y", u"z"};
        switch (choose.Pick(24)) {
            case 0:
                // The longest name allowed, and below it one unit more, which must be refused.
                return std::u16string(259, u'k');
            case 1:
                return std::u16string(260, u'k');
            default:
                return kNames[choose.Pick(std::size(kNames))];
        }
    }

    std::u16string PickPath(Chooser& choose) {
        // One path in five has a special form: empty, a leading backslash, a doubled one or a
        // trailing one. The last is valid and the two before it are not.
        switch (choose.Pick(20)) {
            case 0:
                return u"";
            case 1:
                return u"\\a";
            case 2:
                return u"a\\\\b";
            case 3:
                return PickName(choose) + u"\\";
            default:
                break;
        }
        std::u16string path = PickName(choose);
        // Adds up to two more names, so a path has one to three parts. Deeper keys come from
        // starting at a handle that is already deep.
        for (std::size_t more = choose.Pick(3); more > 0; more--) {
            path += u"\\" + PickName(choose);
        }
        return path;
    }

    std::u16string PickValueName(Chooser& choose) {
        static const char16_t* const kNames[] = {u"", u"FName", u"fname", u"Company", u"\u00e9", u"\u00c9"};
        // One name in forty is 16384 units long, one more than the limit. The empty name is an
        // ordinary choice and stands for a value like the others.
        return choose.Pick(40) == 0 ? std::u16string(16384, u'v') : kNames[choose.Pick(std::size(kNames))];
    }

    static REGSAM PickAccess(Chooser& choose) {
        // The narrower rights make calls fail with ERROR_ACCESS_DENIED; with full access alone
        // those checks would not be reached.
        static const REGSAM kAccess[] = {KEY_ALL_ACCESS,        KEY_READ,      KEY_WRITE,
                                         KEY_QUERY_VALUE,       KEY_SET_VALUE, KEY_CREATE_SUB_KEY,
                                         KEY_ENUMERATE_SUB_KEYS};
        return kAccess[choose.Pick(std::size(kAccess))];
    }

    static DWORD PickType(Chooser& choose) {
        static const DWORD kTypes[] = {REG_SZ,       REG_EXPAND_SZ, REG_BINARY, REG_DWORD,
                                       REG_MULTI_SZ, REG_NONE,      1234};
        return kTypes[choose.Pick(std::size(kTypes))];
    }

    static std::vector<BYTE> PickData(Chooser& choose) {
        // The odd sizes leave half a UTF-16 unit at the end of text, and size 0 tests empty data.
        static const std::size_t kSizes[] = {0, 1, 2, 4, 7, 100, 1024};
        std::size_t size = kSizes[choose.Pick(std::size(kSizes))];
        if (choose.Pick(60) == 0) {
            // About one time in sixty the data is exactly at the limit of 1 MiB or one byte over
            // it.
            size = choose.Pick(2) == 0 ? 1024 * 1024 : 1024 * 1024 + 1;
        }
        std::vector<BYTE> data(size);
        const BYTE seed = static_cast<BYTE>(choose.Pick(256));
        for (std::size_t i = 0; i < size; i++) {
            // The sum wraps at 256: a seed of 250 gives 250, 25, 56 and so on. Another seed
            // changes every byte, so old data cannot pass for new.
            data[i] = static_cast<BYTE>(seed + i * 31);
        }
        return data;
    }

    // The model's answer for a handle: the key, or the error every call gives.
    LONG Resolve(const Handle& handle, REGSAM right, Key*& key) {
        // The order of the checks decides which error wins: a closed handle, then missing access,
        // then a deleted key. A handle without the right to a deleted key therefore expects
        // ERROR_ACCESS_DENIED.
        if (!handle.open) {
            return ERROR_INVALID_HANDLE;
        }
        // Every bit of right must be present, because a right can be made of several bits.
        if ((handle.access & right) != right) {
            return ERROR_ACCESS_DENIED;
        }
        // Set even for a deleted key, so callers must look at the result before using it.
        key = handle.key;
        return key->deleted ? ERROR_KEY_DELETED : ERROR_SUCCESS;
    }

    // Follows parts down from a key; ERROR_FILE_NOT_FOUND at the first missing one.
    static LONG Walk(Key* from, const std::vector<std::u16string>& parts, Key*& found) {
        // With no parts the starting key itself is found. On failure found keeps its old value.
        Key* key = from;
        for (const std::u16string& part : parts) {
            key = key->Find(part);
            if (key == nullptr) {
                return ERROR_FILE_NOT_FOUND;
            }
        }
        found = key;
        return ERROR_SUCCESS;
    }

    void Open(Chooser& choose) {
        Handle& handle = PickHandle(choose);
        const std::u16string path = PickPath(choose);
        const REGSAM access = PickAccess(choose);
        // A preset value that no successful open is expected to return, so that a write by a
        // failed call shows below.
        HKEY real = reinterpret_cast<HKEY>(std::uintptr_t{0xdeadbeef});
        // About a third of the calls go through the A version with the same path in UTF-8; the
        // expected result is the same for both.
        const LONG got = choose.Pick(3) == 0
                             ? RegOpenKeyExA(handle.real, Seen<char>(path).c_str(), 0, access, &real)
                             : RegOpenKeyExW(handle.real, path.c_str(), 0, access, &real);
        LONG want = ERROR_SUCCESS;
        Key* found = nullptr;
        const auto parts = SplitPath(path);
        // The path is checked before the deleted mark: a malformed path on a deleted key gives
        // ERROR_INVALID_PARAMETER. The depth counts from the root, so a handle at depth 63 with
        // the path a\b reaches 65 and is refused.
        if (!handle.open) {
            want = ERROR_INVALID_HANDLE;
        } else if (!parts || handle.key->Depth() + parts->size() > 64) {
            want = ERROR_INVALID_PARAMETER;
        } else if (handle.key->deleted) {
            want = ERROR_KEY_DELETED;
        } else {
            want = Walk(handle.key, *parts, found);
        }
        ExpectCode(want, got, "RegOpenKeyExW");
        // A handle is recorded only if both sides succeeded, since otherwise either the real
        // handle or the model key is missing.
        if (want == ERROR_SUCCESS && got == ERROR_SUCCESS) {
            m_handles.push_back({real, found, access, true});
        } else {
            Expect(real == reinterpret_cast<HKEY>(std::uintptr_t{0xdeadbeef}),
                   "a failed open wrote its handle");
        }
    }

    void Create(Chooser& choose) {
        Handle& handle = PickHandle(choose);
        // Empty paths are made more frequent here because they take a branch of their own: they
        // open the handle's key again.
        const std::u16string path = choose.Pick(10) == 0 ? std::u16string() : PickPath(choose);
        const REGSAM access = PickAccess(choose);
        HKEY real = reinterpret_cast<HKEY>(std::uintptr_t{0xdeadbeef});
        DWORD disposition = 0xdeadbeef;
        const LONG got = choose.Pick(3) == 0
                             ? RegCreateKeyExA(handle.real, Seen<char>(path).c_str(), 0, nullptr, 0, access,
                                               nullptr, &real, &disposition)
                             : RegCreateKeyExW(handle.real, path.c_str(), 0, nullptr, 0, access, nullptr,
                                               &real, &disposition);
        LONG want = ERROR_SUCCESS;
        DWORD wantDisposition = REG_OPENED_EXISTING_KEY;
        Key* key = nullptr;
        const auto parts = SplitPath(path);
        if (!handle.open) {
            want = ERROR_INVALID_HANDLE;
        } else if (!parts || handle.key->Depth() + parts->size() > 64) {
            // Access is needed only when there is a path. An empty one creates nothing, so it
            // succeeds even on a handle without KEY_CREATE_SUB_KEY.
            want = ERROR_INVALID_PARAMETER;
        } else if (!parts->empty() && (handle.access & KEY_CREATE_SUB_KEY) != KEY_CREATE_SUB_KEY) {
            want = ERROR_ACCESS_DENIED;
        } else if (handle.key->deleted) {
            want = ERROR_KEY_DELETED;
        } else {
            // Missing keys along the way are made as well, but the disposition describes the last
            // one only.
            bool created = false;
            key = MakePath(handle.key, *parts, created);
            wantDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        }
        ExpectCode(want, got, "RegCreateKeyExW");
        if (want == ERROR_SUCCESS && got == ERROR_SUCCESS) {
            Expect(disposition == wantDisposition, "RegCreateKeyExW: the disposition differs");
            m_handles.push_back({real, key, access, true});
        }
    }

    void SetValue(Chooser& choose) {
        Handle& handle = PickHandle(choose);
        const std::u16string name = PickValueName(choose);
        const DWORD type = PickType(choose);
        const std::vector<BYTE> data = PickData(choose);
        const bool ansi = choose.Pick(3) == 0;
        const auto size = static_cast<DWORD>(data.size());
        const LONG got =
            ansi ? RegSetValueExA(handle.real, Seen<char>(name).c_str(), 0, type, data.data(), size)
                 : RegSetValueExW(handle.real, name.c_str(), 0, type, data.data(), size);
        // What the model keeps is the data after conversion, so a value written by an A call can
        // later be compared through a W call.
        const std::vector<BYTE> stored = ansi ? StoredByA(type, data) : data;
        Key* key = nullptr;
        LONG want = ERROR_SUCCESS;
        if (!handle.open) {
            want = ERROR_INVALID_HANDLE;
        } else if (name.size() > 16383 || data.size() > 1024 * 1024) {
            want = ERROR_INVALID_PARAMETER;
        } else if ((handle.access & KEY_SET_VALUE) != KEY_SET_VALUE) {
            want = ERROR_ACCESS_DENIED;
        } else if (stored.size() > 1024 * 1024) {
            want = ERROR_INVALID_PARAMETER;
        } else {
            want = Resolve(handle, KEY_SET_VALUE, key);
        }
        if (want == ERROR_SUCCESS) {
            // Qualified with model:: because the member function of the same name hides the free
            // one.
            model::SetValue(*key, name, type, stored);
        }
        ExpectCode(want, got, ansi ? "RegSetValueExA" : "RegSetValueExW");
    }

    void QueryValue(Chooser& choose) {
        Handle& handle = PickHandle(choose);
        const std::u16string name = PickValueName(choose);
        const bool withBuffer = choose.Pick(4) != 0;
        // One time in three the buffer is tiny, 0 to 7 bytes, to provoke ERROR_MORE_DATA.
        DWORD size = static_cast<DWORD>(choose.Pick(3) == 0 ? choose.Pick(8) : 1024 * 1024 + 8);
        // The call overwrites size, so the original capacity is kept for the comparisons below.
        const DWORD given = size;
        DWORD type = 0xdeadbeef;
        // One byte more than given, so that a buffer of size 0 is still a buffer.
        std::vector<BYTE> buffer(given + 1, 0xCD);
        const bool ansi = choose.Pick(3) == 0;
        BYTE* const out = withBuffer ? buffer.data() : nullptr;
        const LONG got =
            ansi ? RegQueryValueExA(handle.real, Seen<char>(name).c_str(), nullptr, &type, out, &size)
                 : RegQueryValueExW(handle.real, name.c_str(), nullptr, &type, out, &size);
        Key* key = nullptr;
        LONG want = ERROR_SUCCESS;
        if (!handle.open) {
            want = ERROR_INVALID_HANDLE;
        } else if (name.size() > 16383) {
            want = ERROR_INVALID_PARAMETER;
        } else {
            want = Resolve(handle, KEY_QUERY_VALUE, key);
        }
        const Value* value = want == ERROR_SUCCESS ? key->FindValue(name) : nullptr;
        if (want == ERROR_SUCCESS && value == nullptr) {
            want = ERROR_FILE_NOT_FOUND;
        }
        // The size and bytes expected depend on the call: an A call sees text converted to UTF-8,
        // so the same value can need a different buffer size there.
        const std::vector<BYTE> seen = value == nullptr ? std::vector<BYTE>()
                                       : ansi           ? SeenByA(*value)
                                                        : value->data;
        // Too little room is an error only when a buffer is passed. Without one the call succeeds
        // and just reports the size. A value of 4 bytes read into 3 gives ERROR_MORE_DATA with
        // size 4.
        if (value != nullptr && withBuffer && given < seen.size()) {
            want = ERROR_MORE_DATA;
        }
        const std::string call = ansi ? "RegQueryValueExA" : "RegQueryValueExW";
        ExpectCode(want, got, call);
        // Once the codes differ, the outputs have nothing to be compared with.
        if (got != want) {
            return;
        }
        // Here both sides failed before finding a value, so size and type must be as they were
        // before the call.
        if (value == nullptr) {
            Expect(size == given && type == 0xdeadbeef, call + ": a failure changed its outputs");
            return;
        }
        // Size and type are checked for ERROR_MORE_DATA too, as the caller needs them to try
        // again.
        Expect(size == seen.size(), call + ": the size differs");
        Expect(type == value->type, call + ": the type differs");
        if (want == ERROR_SUCCESS && withBuffer) {
            // The comparison stays inside the buffer, because success with a buffer means the data
            // fits in the given size. The bytes after it, including the extra one, must still hold
            // the fill.
            Expect(std::equal(seen.begin(), seen.end(), buffer.begin()), call + ": the data differs");
            Expect(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(seen.size()), buffer.end(),
                               [](BYTE b) { return b == 0xCD; }),
                   call + ": bytes past the data were written");
        }
    }

    void DeleteValue(Chooser& choose) {
        Handle& handle = PickHandle(choose);
        const std::u16string name = PickValueName(choose);
        const LONG got = choose.Pick(3) == 0 ? RegDeleteValueA(handle.real, Seen<char>(name).c_str())
                                             : RegDeleteValueW(handle.real, name.c_str());
        Key* key = nullptr;
        LONG want = ERROR_SUCCESS;
        if (!handle.open) {
            want = ERROR_INVALID_HANDLE;
        } else if (name.size() > 16383) {
            want = ERROR_INVALID_PARAMETER;
        } else {
            want = Resolve(handle, KEY_SET_VALUE, key);
        }
        if (want == ERROR_SUCCESS) {
            const std::u16string folded = FoldCase(name);
            // Searches by iterator and not through FindValue because erase needs one. The values
            // after it move down by one index, and enumeration expects the same of the registry.
            auto it = std::find_if(key->values.begin(), key->values.end(),
                                   [&](const Value& v) { return FoldCase(v.name) == folded; });
            if (it == key->values.end()) {
                want = ERROR_FILE_NOT_FOUND;
            } else {
                key->values.erase(it);
            }
        }
        ExpectCode(want, got, "RegDeleteValueW");
    }

    void DeleteKey(Chooser& choose) {
        Handle& handle = PickHandle(choose);
        // An empty path asks to delete the handle's own key.
        const std::u16string path = choose.Pick(8) == 0 ? std::u16string() : PickPath(choose);
        const LONG got = choose.Pick(3) == 0 ? RegDeleteKeyA(handle.real, Seen<char>(path).c_str())
                                             : RegDeleteKeyW(handle.real, path.c_str());
        LONG want = ERROR_SUCCESS;
        const auto parts = SplitPath(path);
        Key* target = nullptr;
        if (!handle.open) {
            want = ERROR_INVALID_HANDLE;
        } else if (!parts || handle.key->Depth() + parts->size() > 64) {
            // Two cases share one error: a handle without KEY_CREATE_SUB_KEY, and an attempt to
            // delete a root. The second also guarantees that the target passed to Remove has a
            // parent.
            want = ERROR_INVALID_PARAMETER;
        } else if ((handle.access & KEY_CREATE_SUB_KEY) != KEY_CREATE_SUB_KEY ||
                   (parts->empty() && handle.key->parent == nullptr)) {
            want = ERROR_ACCESS_DENIED;
        } else if (handle.key->deleted) {
            want = ERROR_KEY_DELETED;
        } else {
            want = Walk(handle.key, *parts, target);
        }
        // The key goes together with everything below it; having sub-keys does not prevent the
        // deletion.
        if (want == ERROR_SUCCESS) {
            Remove(target);
        }
        ExpectCode(want, got, "RegDeleteKeyW");
    }

    void EnumKey(Chooser& choose) {
        if (choose.Pick(3) == 0) {
            EnumKeyAs<char>(choose, "RegEnumKeyExA");
        } else {
            EnumKeyAs<char16_t>(choose, "RegEnumKeyExW");
        }
    }

    template <typename Char>
    void EnumKeyAs(Chooser& choose, const std::string& call) {
        Handle& handle = PickHandle(choose);
        const DWORD index = static_cast<DWORD>(choose.Pick(5));
        // The large size fits any valid name in either form: 259 units take at most 3 UTF-8 bytes
        // each, 777 in all, plus the terminator. The small sizes, 0 to 3, lead to ERROR_MORE_DATA.
        const DWORD given = choose.Pick(4) == 0 ? static_cast<DWORD>(choose.Pick(4)) : 800;
        std::basic_string<Char> buffer(given + 4, Char(0x5A));
        DWORD size = given;
        const LONG got = model::EnumKey(handle.real, index, buffer.data(), &size);
        Key* key = nullptr;
        LONG want = Resolve(handle, KEY_ENUMERATE_SUB_KEYS, key);
        // Stays empty unless the index names a key, which tells the checks below whether there is
        // a name to compare.
        std::optional<std::basic_string<Char>> name;
        if (want == ERROR_SUCCESS) {
            if (index >= key->subKeys.size()) {
                want = ERROR_NO_MORE_ITEMS;
            } else {
                name = Seen<Char>(key->subKeys[index]->name);
                // The terminator needs room too. The name "a" fails with a size of 1 and reports
                // 2; with a size of 2 it succeeds and reports 1.
                if (given < name->size() + 1) {
                    want = ERROR_MORE_DATA;
                }
            }
        }
        ExpectCode(want, got, call);
        if (got != want || !name) {
            return;
        }
        if (want == ERROR_MORE_DATA) {
            Expect(size == name->size() + 1, call + ": the size needed differs");
            return;
        }
        Expect(size == name->size() && buffer.substr(0, size) == *name && buffer[size] == 0,
               call + ": the name differs");
    }

    void EnumValue(Chooser& choose) {
        if (choose.Pick(3) == 0) {
            EnumValueAs<char>(choose, "RegEnumValueA");
        } else {
            EnumValueAs<char16_t>(choose, "RegEnumValueW");
        }
    }

    template <typename Char>
    void EnumValueAs(Chooser& choose, const std::string& call) {
        Handle& handle = PickHandle(choose);
        const DWORD index = static_cast<DWORD>(choose.Pick(5));
        // Enough for the longest name in UTF-8, 3 * 16383 bytes and a terminator.
        const DWORD givenName = choose.Pick(4) == 0 ? static_cast<DWORD>(choose.Pick(4)) : 3 * 16385;
        const bool withData = choose.Pick(3) != 0;
        // Data of 1 MiB holds 524288 units, at most 1572864 bytes as UTF-8, so 2 MiB is enough for
        // the A call as well.
        const DWORD givenData = choose.Pick(3) == 0 ? static_cast<DWORD>(choose.Pick(8)) : 2 * 1024 * 1024;
        std::basic_string<Char> name(givenName + 4, Char(0x5A));
        std::vector<BYTE> data(givenData + 1, 0xCD);
        DWORD nameSize = givenName;
        DWORD dataSize = givenData;
        DWORD type = 0xdeadbeef;
        const LONG got = model::EnumValue(handle.real, index, name.data(), &nameSize, &type,
                                          withData ? data.data() : nullptr, &dataSize);
        Key* key = nullptr;
        LONG want = Resolve(handle, KEY_QUERY_VALUE, key);
        const Value* value = nullptr;
        std::basic_string<Char> wantName;
        std::vector<BYTE> wantData;
        if (want == ERROR_SUCCESS) {
            if (index >= key->values.size()) {
                want = ERROR_NO_MORE_ITEMS;
            } else {
                value = &key->values[index];
                wantName = Seen<Char>(value->name);
                wantData = std::is_same_v<Char, char> ? SeenByA(*value) : value->data;
                // Either buffer being too small fails the whole call. A small data size counts
                // only if a data buffer was passed.
                if (givenName < wantName.size() + 1 || (withData && givenData < wantData.size())) {
                    want = ERROR_MORE_DATA;
                }
            }
        }
        ExpectCode(want, got, call);
        if (got != want || value == nullptr) {
            return;
        }
        // The type and the full data size are expected on success and on ERROR_MORE_DATA alike.
        Expect(type == value->type, call + ": the type differs");
        Expect(dataSize == wantData.size(), call + ": the data size differs");
        if (want == ERROR_MORE_DATA) {
            // The needed name size includes the terminator, even when the data was what did not
            // fit. On success the reported length leaves it out.
            Expect(nameSize == wantName.size() + 1, call + ": the name size needed differs");
            return;
        }
        Expect(nameSize == wantName.size() && name.substr(0, nameSize) == wantName && name[nameSize] == 0,
               call + ": the name differs");
        if (withData) {
            Expect(std::equal(wantData.begin(), wantData.end(), data.begin()), call + ": the data differs");
        }
    }

    void QueryInfo(Chooser& choose) {
        Handle& handle = PickHandle(choose);
        // Distinctive starting values show whether a failed call wrote to its outputs.
        DWORD subKeys = 0xdeadbeef, maxSubKey = 0xdeadbeef, values = 0xdeadbeef, maxValueName = 0xdeadbeef,
              maxValueData = 0xdeadbeef;
        const bool ansi = choose.Pick(3) == 0;
        const LONG got =
            ansi ? RegQueryInfoKeyA(handle.real, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                                    &values, &maxValueName, &maxValueData, nullptr, nullptr)
                 : RegQueryInfoKeyW(handle.real, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                                    &values, &maxValueName, &maxValueData, nullptr, nullptr);
        Key* key = nullptr;
        const LONG want = Resolve(handle, KEY_QUERY_VALUE, key);
        ExpectCode(want, got, ansi ? "RegQueryInfoKeyA" : "RegQueryInfoKeyW");
        if (want != ERROR_SUCCESS || got != ERROR_SUCCESS) {
            Expect(subKeys == 0xdeadbeef && values == 0xdeadbeef,
                   "RegQueryInfoKeyW: a failure changed its outputs");
            return;
        }
        // A key without sub-keys or values must report 0 for these, not leave them unwritten.
        DWORD wantMaxSubKey = 0, wantMaxName = 0, wantMaxData = 0;
        // The A call measures in UTF-8 bytes, names and text alike.
        for (const auto& sub : key->subKeys) {
            const std::size_t length = ansi ? Seen<char>(sub->name).size() : sub->name.size();
            wantMaxSubKey = std::max(wantMaxSubKey, static_cast<DWORD>(length));
        }
        for (const Value& value : key->values) {
            const std::size_t name = ansi ? Seen<char>(value.name).size() : value.name.size();
            const std::size_t data = ansi ? SeenByA(value).size() : value.data.size();
            wantMaxName = std::max(wantMaxName, static_cast<DWORD>(name));
            wantMaxData = std::max(wantMaxData, static_cast<DWORD>(data));
        }
        Expect(subKeys == key->subKeys.size(), "RegQueryInfoKeyW: the number of sub-keys differs");
        Expect(values == key->values.size(), "RegQueryInfoKeyW: the number of values differs");
        Expect(maxSubKey == wantMaxSubKey, "RegQueryInfoKeyW: the longest sub-key name differs (" +
                                               std::to_string(maxSubKey) + ", not " +
                                               std::to_string(wantMaxSubKey) + ")");
        Expect(maxValueName == wantMaxName, "RegQueryInfoKeyW: the longest value name differs (" +
                                                std::to_string(maxValueName) + ", not " +
                                                std::to_string(wantMaxName) + ")");
        Expect(maxValueData == wantMaxData, "RegQueryInfoKeyW: the largest data differs (" +
                                                std::to_string(maxValueData) + ", not " +
                                                std::to_string(wantMaxData) + ")");
    }

    // Closing a handle, opening the database afresh, or a second process writing.
    void Other(Chooser& choose) {
        // Without permission to fork the range stops at 2, so the second process cannot be chosen.
        switch (choose.Pick(m_allowFork ? 4 : 3)) {
            case 0:
            case 1: {
                Handle& handle = PickHandle(choose);
                if (handle.key->parent == nullptr) {
                    return;  // the roots stay open
                }
                // Closing is also tried on handles closed earlier, where the registry must answer
                // ERROR_INVALID_HANDLE.
                ExpectCode(handle.open ? ERROR_SUCCESS : ERROR_INVALID_HANDLE, RegCloseKey(handle.real),
                           "RegCloseKey");
                handle.open = false;
                return;
            }
            case 2:
                // Every handle goes with the database; the cache is built again from the file.
                UseFolder(m_elsewhere);
                UseFolder(m_folder);
                // Keeps the two roots. The model tree is left as it is, so the following steps
                // check that everything written before was read back from the file.
                m_handles.resize(2);
                return;
            default:
                SecondProcess(choose);
                return;
        }
    }

    void SecondProcess(Chooser& choose) {
        const bool localMachine = choose.Pick(2) == 1;
        Key& root = m_roots[localMachine ? 1 : 0];
        const HKEY realRoot = localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        std::u16string path = PickName(choose);
        // The calls of the child are meant to succeed, so the name that is too long is replaced.
        if (path.size() > 259) {
            path = u"a";
        }
        if (choose.Pick(2) == 0) {
            path += u"\\" + std::u16string(choose.Pick(2) == 0 ? u"b" : u"B");
        }
        // 0 creates the key, 1 also writes a value to it, and 2 deletes it.
        const int what = static_cast<int>(choose.Pick(3));
        const std::u16string valueName = choose.Pick(2) == 0 ? u"FName" : u"fname";
        const std::vector<BYTE> data = {static_cast<BYTE>(choose.Pick(256)), 1, 2};
        // Everything is chosen before the fork. Both processes then work from the same path, name
        // and data, and the parent's chooser moves on by the same amount whatever the child does.
        const pid_t child = fork();
        if (child == 0) {
            HKEY key = nullptr;
            LONG result = ERROR_SUCCESS;
            if (what == 2) {
                result = RegDeleteKeyW(realRoot, path.c_str());
            } else {
                result = RegCreateKeyExW(realRoot, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                         nullptr);
                if (result == ERROR_SUCCESS && what == 1) {
                    result = RegSetValueExW(key, valueName.c_str(), 0, REG_BINARY, data.data(), 3);
                }
            }
            // _exit ends the child without running exit handlers or the destructors inherited from
            // the parent. Deleting a key that does not exist counts as success, since the path is
            // random.
            _exit(result == ERROR_SUCCESS || (what == 2 && result == ERROR_FILE_NOT_FOUND) ? 0 : 1);
        }
        int status = 0;
        // The parent waits for the child to end before it goes on, so its next calls must already
        // see what the child wrote.
        Expect(
            child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0,
            "the second process failed");
        // Can be dereferenced without a check, because the path was built from non-empty names of
        // at most 259 units.
        const auto parts = *SplitPath(path);
        Key* key = &root;
        if (what == 2) {
            // A key that is missing from the model was missing for the child too, and nothing
            // changes.
            if (Walk(&root, parts, key) == ERROR_SUCCESS) {
                Remove(key);
            }
            return;
        }
        bool created = false;
        key = MakePath(&root, parts, created);
        if (what == 1) {
            model::SetValue(*key, valueName, REG_BINARY, data);
        }
    }

    // Deleted keys stay alive for the handles that still name them.
    void Remove(Key* target) {
        // The target must not be a root, as its parent is used below. Its own parent pointer is
        // left in place, so Depth still works for handles to deleted keys.
        MarkDeleted(*target);
        auto& siblings = target->parent->subKeys;
        auto it = std::find_if(siblings.begin(), siblings.end(),
                               [&](const auto& sub) { return sub.get() == target; });
        // Ownership moves to the graveyard before the emptied slot is erased. Erasing first would
        // destroy the key while handles still point to it.
        m_graveyard.push_back(std::move(*it));
        siblings.erase(it);
    }

    std::filesystem::path m_folder;
    // Used briefly to make the registry let go of m_folder, so that going back opens the database
    // again.
    std::filesystem::path m_elsewhere;
    Failure m_fail;
    bool m_allowFork;
    Key m_roots[2];
    // The roots come first, then each handle opened since the database was last reopened, closed
    // ones included.
    std::vector<Handle> m_handles;
    // Grows until the driver is destroyed; nothing is taken out, because handles and the parent
    // pointers of deleted keys may still lead here.
    std::vector<std::unique_ptr<Key>> m_graveyard;
    int m_step = 0;
};

}  // namespace vnr::registry::model
