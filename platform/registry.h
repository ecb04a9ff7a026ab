// The registry: keys holding typed values, read from a small text store.
//
// The store is one file, named by the environment variable NUV_REGISTRY, or kDefaultRegistryStore
// when that is unset or empty. It is read afresh by every RegOpenKeyExW; an open key holds a copy
// of its values, so later changes to the file are seen by keys opened later. Nothing here writes
// the store: installers write the file.
//
// Store format: UTF-8 text, one item per line ("\n", an "\r" before it is dropped). Blank lines
// and lines whose first non-blank character is '#' or ';' are ignored; blanks around an item are
// ignored.
//
//   LINE                                 MEANING
//   [ROOT\Key\Sub key]                   starts the key; ROOT is HKEY_CLASSES_ROOT,
//                                        HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or HKEY_USERS;
//                                        components are separated by single backslashes
//   "Name"="text"                        REG_SZ: stored as UTF-16 with a terminating 0 unit
//   "Name"=dword:0000002a                REG_DWORD: 1 to 8 hex digits, 4 bytes little-endian
//   "Name"=hex:de,ad,be,ef               REG_BINARY: comma-separated two-digit hex bytes, or none
//   "Name"=hex(T):41,00                  type T (1 to 8 hex digits) with exactly these bytes
//   @=...                                the key's default value (the empty name)
//
// Inside quotes, \\ stands for a backslash and \" for a quote; no other escape exists. Value lines
// belong to the nearest key line above them; a key may appear in several sections, which merge,
// and a later value of the same name replaces an earlier one. Every key on the path to a listed
// key exists too. Key and value names compare without regard to ASCII case. A file that breaks
// any of these rules is corrupt as a whole: opening a key fails with ERROR_BADDB.
//
// Access: rights that modify (KEY_SET_VALUE, KEY_CREATE_SUB_KEY, KEY_CREATE_LINK, DELETE,
// WRITE_DAC, WRITE_OWNER, all part of KEY_ALL_ACCESS) are granted only when the store file can be
// written. The file's permission bits act as its access list for everybody: the superuser is
// granted write access only when some write bit is set, as the kernel grants it execute access.
//
// Handles returned by RegOpenKeyExW are owned by the caller until RegCloseKey; UniqueKey does
// that. A closed or unknown handle is refused with ERROR_INVALID_HANDLE. All functions are
// thread-safe.
#pragma once

#include <memory>

#include "platform/win_types.h"

struct RegistryKey;
using HKEY = RegistryKey*;
using REGSAM = DWORD;

inline constexpr char kDefaultRegistryStore[] = "/etc/nuv/registry";

// Predefined root keys. They need no opening and closing them does nothing.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(std::uintptr_t{0x80000003});

// Access rights.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM DELETE = 0x00010000;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM WRITE_DAC = 0x00040000;
inline constexpr REGSAM WRITE_OWNER = 0x00080000;
inline constexpr REGSAM KEY_READ =
    READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;  // 0x20019
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

// Opens `subKey` (null or empty: `key` itself) below `key`, an open key or a root. A subKey
// with an empty component (a doubled, leading or trailing backslash) names no key.
// Returns ERROR_SUCCESS and the new handle in *result, or an error code: ERROR_FILE_NOT_FOUND
// (no such key, or no store file), ERROR_ACCESS_DENIED (rights not granted, store unreadable),
// ERROR_BADDB (corrupt store), ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER (null result,
// options other than 0, malformed UTF-16 in subKey).
LONG RegOpenKeyExW(HKEY key, const WCHAR* subKey, DWORD options, REGSAM samDesired,
                   HKEY* result) noexcept;

// Reads the value `valueName` (null or empty: the default value) of `key`.
// `reserved` must be null. When `type` is not null it receives the value's type. With `data`
// null, *dataSize (when `dataSize` is not null) receives the value's size in bytes. Otherwise
// *dataSize is the buffer's size on entry and the value's size on return; a buffer too small
// yields ERROR_MORE_DATA and leaves the buffer's contents undefined (callers must not read them).
// Missing value: ERROR_FILE_NOT_FOUND.
LONG RegQueryValueExW(HKEY key, const WCHAR* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize) noexcept;

LONG RegCloseKey(HKEY key) noexcept;

struct RegistryKeyCloser {
  void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using UniqueKey = std::unique_ptr<RegistryKey, RegistryKeyCloser>;
