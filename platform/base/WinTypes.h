// The Win32 types and the error codes the program and the platform share.
//
// WCHAR is char16_t (wchar_t is 32 bits on Linux) and DWORD/LONG are fixed
// 32-bit types (long is 64 bits here), so that sizes and layouts match the
// device's.
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using INT = int;
using BOOL = int;
using WCHAR = char16_t;
using CHAR = char;
using HRESULT = std::int32_t;
using REGSAM = DWORD;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPSTR = CHAR*;
using LPCSTR = const CHAR*;
using LPVOID = void*;

struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Handles are opaque pointers to types nobody outside the platform defines.
#define VNR_DECLARE_HANDLE(name) \
    struct name##__;             \
    using name = name##__*
VNR_DECLARE_HANDLE(HKEY);
VNR_DECLARE_HANDLE(HWND);
VNR_DECLARE_HANDLE(HICON);
VNR_DECLARE_HANDLE(HBITMAP);
VNR_DECLARE_HANDLE(HINSTANCE);
VNR_DECLARE_HANDLE(HDC);
#undef VNR_DECLARE_HANDLE
using HANDLE = void*;
using HMODULE = HINSTANCE;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using PHKEY = HKEY*;

// System error codes.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_ALREADY_EXISTS = 183;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;
constexpr LONG ERROR_KEY_DELETED = 1018;

constexpr DWORD MAX_PATH = 260;
