// The registry calls of the platform, with their documented contracts.
//
// Keys and values live in one SQLite database per machine (registry.db in the
// device or desktop folder). Names compare without regard to case and keep
// their case; sub-keys and values enumerate in creation order; a value keeps
// its type and its exact bytes. The W calls speak UTF-16, the A calls UTF-8
// (sizes of the A calls are in UTF-8 bytes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/base/WinTypes.h"

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using PFILETIME = FILETIME*;
struct SECURITY_ATTRIBUTES;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(std::uintptr_t{0x80000003});

// Access rights
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Value types
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Options and dispositions of RegCreateKeyEx
constexpr DWORD REG_OPTION_NON_VOLATILE = 0x00000000;
constexpr DWORD REG_OPTION_VOLATILE = 0x00000001;
constexpr DWORD REG_CREATED_NEW_KEY = 0x00000001;
constexpr DWORD REG_OPENED_EXISTING_KEY = 0x00000002;

// Conventions of every call below:
// - Outputs are left as they were when a call fails, except that
//   ERROR_MORE_DATA reports the size needed (names: in units, terminator
//   included; data: in bytes) and the value's type.
// - A handle lacking the right for a call gives ERROR_ACCESS_DENIED: reading
//   values and asking about the key need KEY_QUERY_VALUE, enumerating sub-keys
//   KEY_ENUMERATE_SUB_KEYS, setting and deleting values KEY_SET_VALUE, and
//   creating or deleting sub-keys KEY_CREATE_SUB_KEY on the handle given. A
//   closed or unknown handle gives ERROR_INVALID_HANDLE; one whose key was
//   deleted since it was opened ERROR_KEY_DELETED.
// - Data comes back exactly as it was stored: no terminator is added.
// - Key names hold at most 259 units, value names 16,383, data 1 MiB, and keys
//   lie at most 64 deep; a path may end in one backslash. Anything else gives
//   ERROR_INVALID_PARAMETER.
// - Storage failing (I/O, a full disk, a lock held too long, a database that
//   is not a registry) gives ERROR_REGISTRY_IO_FAILED and one line on stderr.
// - Keys are always stored: REG_OPTION_VOLATILE is refused (ERROR_INVALID_PARAMETER).
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);
LONG RegCloseKey(HKEY hKey);
LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                      LPDWORD lpcchMaxSubKeyLen, LPDWORD lpcchMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcchMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      PFILETIME lpftLastWriteTime);
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);
LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Deletes the key with all its values and sub-keys; an empty path deletes the
// handle's own key (never a root).
LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);
LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                      LPDWORD lpcchMaxSubKeyLen, LPDWORD lpcchMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcchMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      PFILETIME lpftLastWriteTime);
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);
LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

namespace vnr::registry {

// The folder whose registry.db this process's registry calls use. Chosen once
// by the program's entry point (the device folder, or the desktop folder for
// desktop programs) before the first call; the folder is made, mode 0700, on
// the first write.
void UseFolder(const std::filesystem::path& folder);
std::filesystem::path CurrentFolder();

// Opens the chosen registry now (read-only checks of header, application id
// and schema). Returns an empty string when it is usable or does not exist
// yet, otherwise a message naming the file, for the program to print.
std::string CheckDatabase();
// SQLite's full check of every page, row and index of the registry file,
// which opening does not make (it reads each page's checksum): empty when
// it finds nothing, else a message that names the file and says what was
// found, a line each. A registry that cannot be opened gives the reason, and
// none at all says that there is none.
std::string CheckWholeDatabase();

// What the reads of a transaction see.
enum class TransactionReads {
    // What is committed when each call runs, as outside a transaction: another
    // process may write between two of them.
    Current,
    // The registry as no other writer can change it until the end: the write
    // lock is taken at the beginning (the registry is made if there is none)
    // and held, so that a check and the writes it allows are one (two imports
    // of one new name cannot both find it free).
    Locked,
};

// A transaction on the calling thread. Every writing call the thread makes
// until it ends joins it: each still succeeds or fails on its own (a call that
// fails leaves nothing of itself), but what succeeded reaches the database
// together, in one commit, when the transaction is committed, or not at all.
// A process killed before the commit leaves the registry as it was; other
// processes see nothing of it before. Reads inside it see its writes. While
// it is open, registry calls of other threads wait for it to end. Once a call
// inside it has failed for want of storage (ERROR_REGISTRY_IO_FAILED), the
// later calls and the commit fail in the same way and nothing is written.
// Begin gives ERROR_INVALID_PARAMETER when the thread has one open already
// (except inside a group of writes, which it joins), Commit and Rollback when
// it has none. A locked Begin that cannot take the lock fails as a write
// would, and leaves no transaction open.
LONG BeginTransaction(TransactionReads reads = TransactionReads::Current);
LONG CommitTransaction();
LONG RollbackTransaction();

// A transaction for the length of a scope: rolled back at its end unless committed.
class Transaction {
public:
    explicit Transaction(TransactionReads reads = TransactionReads::Current);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    // Whether it could begin (a locked one may not).
    LONG Status() const { return m_status; }
    LONG Commit();

private:
    bool m_begun;
    LONG m_status;
};

// A group of writes on the calling thread: the window system opens one around
// each message it hands out, so that the values a dialog saves as it closes
// reach the database in one commit. It is a transaction the thread did not
// ask for: a transaction begun inside it joins it (its commit leaves the
// writes to the group's end; its rollback keeps every write of the group
// from the database). End commits. Both give ERROR_INVALID_PARAMETER out of turn.
LONG BeginWriteGroup();
LONG EndWriteGroup();

// A snapshot for the length of a scope: every read the thread makes inside
// it sees the registry as it was when the snapshot began, whatever other
// processes commit meanwhile, so that a listing of many keys is of one
// moment. Writes inside it give ERROR_ACCESS_DENIED; registry calls of other
// threads wait for it to end.
class ReadSnapshot {
public:
    ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;
    ~ReadSnapshot();
    // ERROR_SUCCESS, or why the snapshot could not be taken (storage failed,
    // said on stderr); the reads inside then fail as they would outside.
    LONG Status() const { return m_status; }

private:
    bool m_begun;
    LONG m_status;
};

// How many keys this process has loaded from the database so far: the cost
// of reads that the cache could not serve (for tests and benchmarks).
std::uint64_t KeysLoaded();

}  // namespace vnr::registry
