// The stamp of the last page check (registry.db-checked), which spares a
// file found whole and unchanged since the whole read of the check.
//
// It records the file's device, inode, size and change time when it was
// found whole. Any write to the file, by any program, moves its change
// time, which no user can set back; so a file damaged since is checked again.
// A stamp is only taken of a file that had not changed for a while, since a
// write within one tick of the file system's clock may leave the change time
// as it was.
#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace vnr::registry {

bool StampMatches(const std::filesystem::path& file, const struct stat& st);
// Whether the path still names the file seen, unchanged.
bool SameFile(const std::filesystem::path& file, const struct stat& seen);
// Whether the file had not changed for long enough for its stamp to vouch for it.
bool Settled(const struct stat& st);
void WriteStamp(const std::filesystem::path& file, const struct stat& st);
// Damage that no write made (a storage fault) leaves the change time as it
// was, so once damage is seen the stamp must not vouch for the file again.
void ForgetStamp(const std::filesystem::path& file);

}  // namespace vnr::registry
