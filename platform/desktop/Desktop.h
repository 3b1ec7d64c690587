// The 8-bit desktop calls: finding a file, formatting text, starting a program.
//
// Holds: OFSTRUCT, OpenFile, _lclose, wsprintfA, wvsprintfA, ShellExecuteA and
// the WinMain entry point of desktop programs. The registry's 8-bit calls are
// in platform/registry/Registry.h.
#pragma once

#include <cstdarg>

#include "platform/base/WinTypes.h"

#define WINAPI
#define APIENTRY

using HFILE = int;
constexpr HFILE HFILE_ERROR = -1;

// Room for the full path of an opened file, terminator included.
constexpr int OFS_MAXPATHNAME = 128;

struct OFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    WORD Reserved1;
    WORD Reserved2;
    CHAR szPathName[OFS_MAXPATHNAME];
};
using LPOFSTRUCT = OFSTRUCT*;

constexpr UINT OF_READ = 0x0000;

constexpr LONG ERROR_BAD_FORMAT = 11;
constexpr LONG ERROR_FILENAME_EXCED_RANGE = 206;

// Finds and opens a file for reading. A bare name is looked for in the folder
// of the running program, then in the current folder, then along PATH; a name
// with a slash is taken as it is. The first place that holds the name decides:
// when the file's full path does not fit szPathName the call fails
// (ERROR_FILENAME_EXCED_RANGE) instead of cutting the path or looking further.
// On failure returns HFILE_ERROR with nErrCode set.
HFILE OpenFile(LPCSTR lpFileName, LPOFSTRUCT lpReOpenBuff, UINT uStyle);
// Returns 0, or HFILE_ERROR for a handle that is not open.
HFILE _lclose(HFILE hFile);

// Formats like the platform's wsprintf: %s %c %d %i %u %x %X %%, the flags
// '-' '0' '#', a width, a precision, and the size prefixes 'l' and 'h' of the
// numbers (long is 32 bits on the platform). Strings are 8-bit text. The
// output never exceeds 1024 characters, terminator included; longer output is
// cut there. Returns the number of characters stored, terminator excluded.
int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
int wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);
constexpr int WSPRINTF_LIMIT = 1024;

constexpr INT SW_HIDE = 0;
constexpr INT SW_SHOWNORMAL = 1;
constexpr INT SW_SHOW = 5;

constexpr INT SE_ERR_FNF = 2;
constexpr INT SE_ERR_PNF = 3;
constexpr INT SE_ERR_ACCESSDENIED = 5;
constexpr INT SE_ERR_OOM = 8;
constexpr INT SE_ERR_SHARE = 26;
constexpr INT SE_ERR_NOASSOC = 31;

// Starts FILE as a new process with PARAMETERS split into its arguments by the
// platform's command-line rules, without a shell and without waiting for it.
// The verb must be null or "open"; the window and show command have no effect
// here. A bare FILE is looked for along PATH. Returns a value above 32 when the
// program has started, else one of the small error codes (ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND, SE_ERR_ACCESSDENIED, SE_ERR_OOM, ERROR_BAD_FORMAT,
// SE_ERR_SHARE, SE_ERR_NOASSOC).
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                        INT nShowCmd);

// The entry point a desktop program defines. The platform's main selects the
// desktop registry and passes the rest of the command line.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nShowCmd);
