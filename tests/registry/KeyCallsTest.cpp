// Opening, creating, closing and deleting keys.
#include "tests/registry/RegistryFixture.h"

namespace vnr::registry::test {
namespace {

using KeyCalls = RegistryTest;

// A value used in two ways: put into an output variable to show that a failed call did not write
// it, and passed as a handle that was never opened.
HKEY Sentinel() {
    return reinterpret_cast<HKEY>(std::uintptr_t{kSentinel});
}

TEST_F(KeyCalls, CreateReportsWhetherTheKeyIsNew) {
    HKEY key = Sentinel();
    DWORD disposition = kSentinel;
    ExpectResult(ERROR_SUCCESS,
                 RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\VNR", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &key, &disposition));
    EXPECT_NE(Sentinel(), key);
    EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
    ExpectResult(ERROR_SUCCESS, RegCloseKey(key));

    key = Sentinel();
    disposition = kSentinel;
    // The same path in other letter case must open the key made above and not add a second one.
    ExpectResult(ERROR_SUCCESS,
                 RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\vnr", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &key, &disposition));
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
    ExpectResult(ERROR_SUCCESS, RegCloseKey(key));
}

TEST_F(KeyCalls, CreateMakesEveryMissingParent) {
    RegCloseKey(Create(u"a\\b\\c\\d"));
    // Reading b's subkeys shows that the parents are real keys, each holding the next, and not
    // just parts of a stored path.
    HKEY key = Open(u"a\\b");
    EXPECT_EQ((std::vector<std::u16string>{u"c"}), SubKeyNames(key));
    RegCloseKey(key);
}

TEST_F(KeyCalls, OpenOfAMissingKeyLeavesTheHandleAlone) {
    RegCloseKey(Create(u"Software"));
    HKEY key = Sentinel();
    ExpectResult(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR", 0, KEY_READ, &key));
    EXPECT_EQ(Sentinel(), key);
    // Here the first part of the path is already missing. The error is the same as when only the
    // last part is.
    ExpectResult(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, u"Nothing\\Here", 0, KEY_READ, &key));
    EXPECT_EQ(Sentinel(), key);
}

TEST_F(KeyCalls, RootsAreSeparate) {
    RegCloseKey(Create(u"Software\\Apps", HKEY_LOCAL_MACHINE));
    HKEY key = Sentinel();
    // Asks for just the first part, Software, so the test fails even if only the parent leaked
    // from one root into the other.
    ExpectResult(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key));
    RegCloseKey(Open(u"Software\\Apps", KEY_READ, HKEY_LOCAL_MACHINE));
}

TEST_F(KeyCalls, AnEmptyPathOpensTheSameKeyAgain) {
    HKEY parent = Create(u"Software\\VNR");
    SetString(parent, u"Email", u"a@b");
    // The cast gives both entries one type; nullptr and a string literal side by side would leave
    // the list's type undecided.
    for (const char16_t* path : {static_cast<const char16_t*>(nullptr), u""}) {
        HKEY again = Sentinel();
        ExpectResult(ERROR_SUCCESS, RegOpenKeyExW(parent, path, 0, KEY_READ, &again));
        // The second handle is separate and closed on its own. The parent has to go on working
        // after that, since the next round opens from it again.
        EXPECT_NE(parent, again);
        EXPECT_EQ(Bytes(u"a@b"), Read(again, u"Email"));
        RegCloseKey(again);
    }
    RegCloseKey(parent);
}

TEST_F(KeyCalls, PathsAreRelativeToTheHandle) {
    HKEY parent = Create(u"Software\\VNR");
    // Inner is made from the parent's handle, then opened by its full path from the root, which
    // shows that both routes lead to one key.
    HKEY child = Create(u"Home\\Inner", parent);
    RegCloseKey(child);
    child = Open(u"Software\\VNR\\Home\\Inner");
    RegCloseKey(child);
    RegCloseKey(parent);
}

TEST_F(KeyCalls, ClosedAndUnknownHandlesAreInvalid) {
    HKEY key = Create(u"Software");
    ExpectResult(ERROR_SUCCESS, RegCloseKey(key));
    // Closing twice is an error and not a silent success.
    ExpectResult(ERROR_INVALID_HANDLE, RegCloseKey(key));
    HKEY result = Sentinel();
    DWORD count = kSentinel;
    ExpectResult(ERROR_INVALID_HANDLE, RegOpenKeyExW(key, u"", 0, KEY_READ, &result));
    ExpectResult(ERROR_INVALID_HANDLE,
                 RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr));
    // A call refused for its handle leaves the outputs as they were.
    EXPECT_EQ(kSentinel, count);
    EXPECT_EQ(Sentinel(), result);
    // Null, a value never handed out, and two predefined roots that get the same answer as an
    // unknown handle. Any new call that takes a key belongs in this loop.
    for (HKEY bad : {static_cast<HKEY>(nullptr), Sentinel(), HKEY_CLASSES_ROOT, HKEY_USERS}) {
        ExpectResult(ERROR_INVALID_HANDLE, RegOpenKeyExW(bad, u"Software", 0, KEY_READ, &result));
        ExpectResult(ERROR_INVALID_HANDLE, RegCreateKeyExW(bad, u"Software", 0, nullptr, 0, KEY_ALL_ACCESS,
                                                           nullptr, &result, nullptr));
        ExpectResult(ERROR_INVALID_HANDLE, RegDeleteKeyW(bad, u"Software"));
        // No data and a size of 0, so nothing but the handle can be the reason for the error.
        ExpectResult(ERROR_INVALID_HANDLE, RegSetValueExW(bad, u"x", 0, REG_BINARY, nullptr, 0));
        ExpectResult(ERROR_INVALID_HANDLE, RegDeleteValueW(bad, u"x"));
        ExpectResult(ERROR_INVALID_HANDLE, RegQueryValueExW(bad, u"x", nullptr, nullptr, nullptr, nullptr));
        WCHAR name[8];
        DWORD length = 8;
        ExpectResult(ERROR_INVALID_HANDLE,
                     RegEnumKeyExW(bad, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
        ExpectResult(ERROR_INVALID_HANDLE,
                     RegEnumValueW(bad, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
        // Neither enumeration may touch the length, which would otherwise look like the length of
        // a name.
        EXPECT_EQ(8U, length);
    }
    EXPECT_EQ(Sentinel(), result);
}

TEST_F(KeyCalls, PredefinedRootsCloseWithoutEffect) {
    // Closing a root succeeds but ends nothing: the create and open that follow still go through
    // it.
    ExpectResult(ERROR_SUCCESS, RegCloseKey(HKEY_CURRENT_USER));
    RegCloseKey(Create(u"Software"));
    RegCloseKey(Open(u"Software"));
}

TEST_F(KeyCalls, DeleteRemovesTheWholeTree) {
    HKEY card = Create(u"Software\\VNR\\Home");
    SetString(card, u"Email", u"x");
    // Two more levels below Home, so the delete has to go deeper than the direct children.
    RegCloseKey(Create(u"Software\\VNR\\Home\\Deep\\Deeper"));
    RegCloseKey(card);
    HKEY root = Open(u"Software\\VNR");
    // The name is given in another letter case than it was created with.
    ExpectResult(ERROR_SUCCESS, RegDeleteKeyW(root, u"HOME"));
    EXPECT_TRUE(SubKeyNames(root).empty());
    HKEY key = Sentinel();
    // Asks for a key from inside the deleted tree, to show that the children went too and were not
    // left without a parent.
    ExpectResult(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(root, u"Home\\Deep", 0, KEY_READ, &key));
    ExpectResult(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(root, u"Home"));
    // The same name made again starts empty.
    card = Create(u"Home", root);
    EXPECT_TRUE(ValueNames(card).empty());
    EXPECT_TRUE(SubKeyNames(card).empty());
    RegCloseKey(card);
    RegCloseKey(root);
}

TEST_F(KeyCalls, DeleteTakesAPathAndAnEmptyPathDeletesTheKeyItself) {
    RegCloseKey(Create(u"a\\b\\c"));
    ExpectResult(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CURRENT_USER, u"a\\b\\c"));
    HKEY b = Open(u"a\\b");
    EXPECT_TRUE(SubKeyNames(b).empty());
    // The handle names the key to delete, so b removes itself while it is still open. The handle
    // stays and has to be closed as usual.
    ExpectResult(ERROR_SUCCESS, RegDeleteKeyW(b, u""));
    RegCloseKey(b);
    HKEY a = Open(u"a");
    EXPECT_TRUE(SubKeyNames(a).empty());
    RegCloseKey(a);
}

TEST_F(KeyCalls, RootsCannotBeDeleted) {
    RegCloseKey(Create(u"Software"));
    // An empty path means the key itself, which is refused for a root. A null path is a bad
    // argument instead, although opening a key accepts null and empty alike.
    ExpectResult(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_CURRENT_USER, u""));
    ExpectResult(ERROR_INVALID_PARAMETER, RegDeleteKeyW(HKEY_CURRENT_USER, nullptr));
    // The refused deletes must also have left the keys below the root in place.
    RegCloseKey(Open(u"Software"));
}

// Handles are kept in places that are used again once closed; a closed handle
// never comes back to life as the handle of another key.
TEST_F(KeyCalls, AClosedHandleStaysInvalidWhenItsPlaceIsUsedAgain) {
    RegCloseKey(Create(u"Software\\One"));
    RegCloseKey(Create(u"Software\\Two"));
    // Several rounds, so that a place is used again more than once and not just the first time.
    for (int round = 0; round < 3; ++round) {
        HKEY one = Open(u"Software\\One", KEY_READ);
        ExpectResult(ERROR_SUCCESS, RegCloseKey(one));
        // Opened right after the close, when the freed place is most likely to be taken. This
        // handle may write, so a mix-up would let the stale one change Two.
        HKEY two = Open(u"Software\\Two", KEY_ALL_ACCESS);
        EXPECT_NE(one, two);
        BYTE data[2] = {1, 2};
        ExpectResult(ERROR_INVALID_HANDLE, RegSetValueExW(one, u"x", 0, REG_BINARY, data, 2));
        // The stale close must fail without closing the new handle, which the write through two
        // then shows.
        ExpectResult(ERROR_INVALID_HANDLE, RegCloseKey(one));
        ExpectResult(ERROR_SUCCESS, RegSetValueExW(two, u"x", 0, REG_BINARY, data, 2));
        ExpectResult(ERROR_SUCCESS, RegCloseKey(two));
    }
}

TEST_F(KeyCalls, HandlesToADeletedKeyReportIt) {
    HKEY card = Create(u"Software\\VNR\\Home");
    SetString(card, u"Email", u"x");
    // A second handle to the same key with fewer rights, to show that the deletion reaches every
    // open handle and not only one.
    HKEY reader = Open(u"Software\\VNR\\Home", KEY_READ);
    // Deletes the parent, so Home goes as part of the tree and not by its own name.
    ExpectResult(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\VNR"));

    DWORD count = kSentinel;
    std::vector<BYTE> data = Bytes(u"y");
    GuardedBytes out(16);
    DWORD size = 16;
    HKEY sub = Sentinel();
    WCHAR name[8];
    DWORD length = 8;
    // The read calls are tried on both handles. The writes below use only card, because reader was
    // opened without the right to write.
    for (HKEY key : {card, reader}) {
        ExpectResult(ERROR_KEY_DELETED,
                     RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr));
        ExpectResult(ERROR_KEY_DELETED, RegQueryValueExW(key, u"Email", nullptr, nullptr, out.Data(), &size));
        ExpectResult(ERROR_KEY_DELETED,
                     RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
        ExpectResult(ERROR_KEY_DELETED,
                     RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
        // Even an empty path, which would open the same key again, is refused once the key is
        // gone.
        ExpectResult(ERROR_KEY_DELETED, RegOpenKeyExW(key, u"", 0, KEY_READ, &sub));
    }
    ExpectResult(ERROR_KEY_DELETED, RegSetValueExW(card, u"Email", 0, REG_SZ, data.data(), 4));
    ExpectResult(ERROR_KEY_DELETED, RegDeleteValueW(card, u"Email"));
    ExpectResult(ERROR_KEY_DELETED,
                 RegCreateKeyExW(card, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr));
    ExpectResult(ERROR_KEY_DELETED, RegDeleteKeyW(card, u"Sub"));
    // Checked once for both rounds: none of the calls may have changed a count, a size, a length,
    // a handle or the buffer.
    EXPECT_EQ(kSentinel, count);
    EXPECT_EQ(16U, size);
    EXPECT_EQ(8U, length);
    EXPECT_EQ(Sentinel(), sub);
    EXPECT_TRUE(out.Untouched());
    // A key of the same path made again is another key.
    HKEY again = Create(u"Software\\VNR\\Home");
    // The old handle belongs to the key that was deleted and not to its path, so it does not pick
    // up the new key.
    ExpectResult(ERROR_KEY_DELETED, RegQueryValueExW(card, u"Email", nullptr, nullptr, nullptr, &size));
    // Handles to a deleted key are still open and close normally, unlike those already closed.
    ExpectResult(ERROR_SUCCESS, RegCloseKey(card));
    ExpectResult(ERROR_SUCCESS, RegCloseKey(reader));
    RegCloseKey(again);
}

TEST_F(KeyCalls, VolatileKeysAreNotOffered) {
    HKEY key = Sentinel();
    ExpectResult(ERROR_INVALID_PARAMETER,
                 RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, REG_OPTION_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
    EXPECT_EQ(Sentinel(), key);
    // There has to be somewhere to put the handle. Create and open both refuse a null result
    // pointer.
    ExpectResult(ERROR_INVALID_PARAMETER, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0,
                                                          KEY_ALL_ACCESS, nullptr, nullptr, nullptr));
    ExpectResult(ERROR_INVALID_PARAMETER,
                 RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, nullptr));
}

// A handle keeps the rights it was opened with.
struct AccessCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    REGSAM access;
    bool mayRead;
    bool mayWrite;
};

// Found by GoogleTest through the type's namespace. Without it, failures would show the struct as
// raw bytes.
void PrintTo(const AccessCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyAccess : public RegistryTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(KeyAccess, HandleRightsDecideWhatItMayDo) {
    const AccessCase& c = GetParam();
    // A second handle with full rights prepares the key and later looks at it, whatever the handle
    // under test may do.
    HKEY full = Create(u"Software\\VNR");
    SetString(full, u"Email", u"a@b");
    RegCloseKey(Create(u"Software\\VNR\\Home"));
    HKEY key = Open(u"Software\\VNR", c.access);
    LONG read = c.mayRead ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    LONG write = c.mayWrite ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;

    DWORD size = 0;
    // Asking only for the size counts as reading and needs the same right.
    ExpectResult(read, RegQueryValueExW(key, u"Email", nullptr, nullptr, nullptr, &size));
    DWORD count = 0;
    ExpectResult(read, RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr));
    WCHAR name[MAX_PATH];
    DWORD length = MAX_PATH;
    ExpectResult(read, RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
    // The enumeration above may have replaced the length with that of the name it found, so the
    // room is set again.
    length = MAX_PATH;
    ExpectResult(read, RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr));

    std::vector<BYTE> data = Bytes(u"new");
    ExpectResult(write,
                 RegSetValueExW(key, u"Email", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())));
    ExpectResult(write,
                 RegSetValueExW(key, u"Other", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())));
    // Without the right to write, Other was never made, yet the answer must be access denied and
    // not file not found: rights are checked before the value is looked up.
    ExpectResult(write, RegDeleteValueW(key, u"Other"));
    // Starts as null so that the close below runs only when the create gave a handle.
    HKEY sub = nullptr;
    ExpectResult(write, RegCreateKeyExW(key, u"Work", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr));
    if (sub != nullptr) {
        RegCloseKey(sub);
    }
    ExpectResult(write, RegDeleteKeyW(key, u"Home"));
    // Refused calls must also have changed nothing: the first text is still there, Home was not
    // deleted and Work was not made.
    if (!c.mayWrite) {
        EXPECT_EQ(Bytes(u"a@b"), Read(full, u"Email"));
        EXPECT_EQ((std::vector<std::u16string>{u"Home"}), SubKeyNames(full));
    }
    RegCloseKey(key);
    RegCloseKey(full);
}

// The Write row shows that writing does not bring reading with it. None is a handle with no
// rights, which opens but gets access denied from each call, and not invalid handle.
INSTANTIATE_TEST_SUITE_P(Rights, KeyAccess,
                         ::testing::Values(AccessCase{"Read", KEY_READ, true, false},
                                           AccessCase{"All", KEY_ALL_ACCESS, true, true},
                                           AccessCase{"ReadWrite", KEY_READ | KEY_WRITE, true, true},
                                           AccessCase{"Write", KEY_WRITE, false, true},
                                           AccessCase{"None", 0, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vnr::registry::test
