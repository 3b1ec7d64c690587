/*
 * Exposes the wide-character registry calls, and the functions that manage the database behind
 * them, as thin wrappers. The Reg* calls pass their arguments to shared templates chosen with
 * char16_t, while the management functions take the one Machine instance and hold its CallLock for
 * the length of a single call. Transactions and snapshots outlast that lock: it is released
 * between beginning and ending, and the Transaction and ReadSnapshot objects remember in m_begun
 * whether there is something to end.
 */
#include "platform/registry/RegistryCalls.h"

using namespace vnr::registry;

// The unnamed DWORD, the options argument of the Windows call, is accepted and has no effect.
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return OpenKeyCall<char16_t>(hKey, lpSubKey, samDesired, phkResult);
}

// The reserved value, the class string and the security attributes are unnamed here because they
// are dropped: a caller passing them gets no error and no effect from them.
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD dwOptions, REGSAM samDesired,
                     SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
    return CreateKeyCall<char16_t>(hKey, lpSubKey, dwOptions, samDesired, phkResult, lpdwDisposition);
}

// Takes no text, so it needs no character type, unlike its neighbours.
LONG RegCloseKey(HKEY hKey) {
    return CloseKeyCall(hKey);
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                      LPDWORD lpcchMaxSubKeyLen, LPDWORD lpcchMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcchMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      PFILETIME lpftLastWriteTime) {
    return QueryInfoKeyCall<char16_t>(hKey, lpClass, lpcchClass, lpReserved, lpcSubKeys, lpcchMaxSubKeyLen,
                                      lpcchMaxClassLen, lpcValues, lpcchMaxValueNameLen, lpcbMaxValueLen,
                                      lpcbSecurityDescriptor, lpftLastWriteTime);
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
    return QueryValueCall<char16_t>(hKey, lpValueName, lpReserved, lpType, lpData, lpcbData);
}

// cbData counts bytes, not characters: the text "ab" with its terminating zero is 6 bytes in
// UTF-16.
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    return SetValueCall<char16_t>(hKey, lpValueName, dwType, lpData, cbData);
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    return DeleteValueCall<char16_t>(hKey, lpValueName);
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    return DeleteKeyCall<char16_t>(hKey, lpSubKey);
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    return EnumKeyCall<char16_t>(hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass,
                                 lpftLastWriteTime);
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    return EnumValueCall<char16_t>(hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpType, lpData,
                                   lpcbData);
}

namespace vnr::registry {

void UseFolder(const std::filesystem::path& folder) {
    Machine& machine = Machine::Instance();
    Machine::CallLock lock(machine);
    machine.UseFolder(folder);
}

// Returns by value: the result is built before the lock is released, so the caller's path does not
// depend on later calls to UseFolder.
std::filesystem::path CurrentFolder() {
    Machine& machine = Machine::Instance();
    Machine::CallLock lock(machine);
    return machine.Folder();
}

std::string CheckDatabase() {
    Machine& machine = Machine::Instance();
    Machine::CallLock lock(machine);
    return machine.Check();
}

std::string CheckWholeDatabase() {
    Machine& machine = Machine::Instance();
    Machine::CallLock lock(machine);
    return machine.CheckWhole();
}

// Only TransactionReads::Locked becomes true for the machine; another value becomes false. The
// CallLock ends with this function although the transaction stays open.
LONG BeginTransaction(TransactionReads reads) {
    Machine& machine = Machine::Instance();
    Machine::CallLock lock(machine);
    return machine.BeginTransaction(reads == TransactionReads::Locked);
}

LONG CommitTransaction() {
    Machine& machine = Machine::Instance();
    Machine::CallLock lock(machine);
    return machine.CommitTransaction();
}

LONG RollbackTransaction() {
    Machine& machine = Machine::Instance();
    Machine::CallLock lock(machine);
    return machine.RollbackTransaction();
}

// A failed begin does not throw. Its code stays in m_status, and m_begun stays false so that the
// destructor has nothing to undo.
Transaction::Transaction(TransactionReads reads) : m_status(BeginTransaction(reads)) {
    m_begun = m_status == ERROR_SUCCESS;
}

// Leaving the scope without Commit, by an early return or an exception, rolls the transaction
// back. The rollback's result is dropped, as a destructor cannot return it.
Transaction::~Transaction() {
    if (m_begun) {
        RollbackTransaction();
    }
}

LONG Transaction::Commit() {
    if (!m_begun) {
        // Two cases end here. If the begin failed, its own error is returned again; if it
        // succeeded, Commit has already been called, and a second call gets
        // ERROR_INVALID_PARAMETER.
        return m_status != ERROR_SUCCESS ? m_status : ERROR_INVALID_PARAMETER;
    }
    // Cleared before the commit runs, so the destructor does not roll back afterwards, whatever
    // the commit returns. The caller has to look at that result.
    m_begun = false;
    return CommitTransaction();
}

// The lock covers just the opening of the group, so it is free for the calls made before
// EndWriteGroup.
LONG BeginWriteGroup() {
    Machine& machine = Machine::Instance();
    Machine::CallLock lock(machine);
    return machine.BeginGroup();
}

LONG EndWriteGroup() {
    Machine& machine = Machine::Instance();
    Machine::CallLock lock(machine);
    return machine.EndGroup();
}

// The local lock goes at the end of the constructor, while the snapshot lasts as long as this
// object.
ReadSnapshot::ReadSnapshot() {
    Machine& machine = Machine::Instance();
    Machine::CallLock lock(machine);
    m_status = machine.BeginSnapshot();
    m_begun = m_status == ERROR_SUCCESS;
}

// Ends only a snapshot that was begun, so a failed begin is not matched by an extra EndSnapshot.
// The lock is taken afresh, since the constructor's is long gone.
ReadSnapshot::~ReadSnapshot() {
    if (m_begun) {
        Machine& machine = Machine::Instance();
        Machine::CallLock lock(machine);
        machine.EndSnapshot();
    }
}

// Even this plain read takes the lock, so the count is not read in the middle of another locked
// call.
std::uint64_t KeysLoaded() {
    Machine& machine = Machine::Instance();
    Machine::CallLock lock(machine);
    return machine.KeysLoaded();
}

}  // namespace vnr::registry
