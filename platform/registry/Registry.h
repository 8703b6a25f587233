// The registry: hives of keys with typed values, stored in one SQLite file that several processes
// share safely. The store's path is the environment variable VELTRO_REGISTRY, else
// "$XDG_DATA_HOME/veltro/registry.db" (or "~/.local/share/veltro/registry.db").
// Key and value names are case-insensitive and case-preserving; key paths use "\".
// The functions keep the shape and result codes of the Win32 registry API, with UTF-8 names.
//
// - HKEY_CLASSES_ROOT is a hive of its own (it does not merge HKLM\SOFTWARE\Classes).
// - Names compare after folding ASCII, Latin-1, Latin Extended-A, basic Greek and basic Cyrillic
//   letters to lower case; a key or value keeps the spelling it was first created with.
// - In a path, a leading "\", repeated "\" and a trailing "\" are ignored; an empty path names
//   the key itself.
// - Every call reads the store afresh, so a write by another process shows at the next call.
//   All functions are thread-safe. A process that forks must exec before using the registry.
// - A handle stays bound to the store it was opened in, even after setStorePath.
#pragma once

#include "platform/com/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct HKEY__;
using HKEY = HKEY__*;
using REGSAM = DWORD;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t(0x80000000u));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t(0x80000001u));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t(0x80000002u));

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_KEY_DELETED = 1018;
inline constexpr LONG ERROR_CANTOPEN = 1011;
inline constexpr LONG ERROR_CANTREAD = 1012;
inline constexpr LONG ERROR_CANTWRITE = 1013;
inline constexpr LONG ERROR_UNSUPPORTED_TYPE = 1630;

inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opening: a missing key is ERROR_FILE_NOT_FOUND. A read-only open (no KEY_SET_VALUE /
// KEY_CREATE_SUB_KEY in samDesired) refuses writes with ERROR_ACCESS_DENIED; writes are setting
// and deleting values, creating subkeys and deleting keys through the handle. The hives are
// always writable. A handle whose key was deleted (by any handle or process) answers
// ERROR_KEY_DELETED; a closed or unknown handle ERROR_INVALID_HANDLE. A store that cannot be
// opened (or is not a registry file: another program's SQLite database is refused before
// anything is written to it) gives ERROR_CANTOPEN; a failed read or write of it
// ERROR_CANTREAD or ERROR_CANTWRITE.
LONG RegOpenKeyEx(HKEY hKey, const std::string& subKey, DWORD options, REGSAM samDesired,
                  HKEY* phkResult);
// Creates every missing key on the path (which needs a writable hKey); opening an existing one
// does not. disposition tells whether the last key was created.
LONG RegCreateKeyEx(HKEY hKey, const std::string& subKey, REGSAM samDesired, HKEY* phkResult,
                    DWORD* disposition = nullptr);
LONG RegCloseKey(HKEY hKey);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some); an empty subKey
// deletes the open key itself. A hive cannot be deleted.
LONG RegDeleteKey(HKEY hKey, const std::string& subKey);
// Deletes a key with all its subkeys and values; an empty subKey clears the open key's contents.
LONG RegDeleteTree(HKEY hKey, const std::string& subKey);
// Subkeys enumerate in order of their folded names, values in order of creation (overwriting a
// value keeps its place), as Windows does. Past the end: ERROR_NO_MORE_ITEMS.
LONG RegEnumKeyEx(HKEY hKey, DWORD index, std::string* name);
LONG RegEnumValue(HKEY hKey, DWORD index, std::string* name, DWORD* type = nullptr);

// Values: an empty name is the key's default value. REG_SZ and REG_EXPAND_SZ hold UTF-8 text
// without a terminator (trailing NULs given to RegSetValueEx are dropped; a NUL inside the text is
// ERROR_INVALID_PARAMETER); REG_EXPAND_SZ is never expanded. REG_MULTI_SZ holds its texts, each
// followed by a NUL, and one more NUL (an empty list is a single NUL). REG_DWORD holds exactly
// four little-endian bytes, REG_BINARY and REG_NONE any bytes. Other types are
// ERROR_INVALID_PARAMETER. data may be null in RegQueryValueEx (then only the type is read).
LONG RegQueryValueEx(HKEY hKey, const std::string& valueName, DWORD* type,
                     std::vector<uint8_t>* data);
LONG RegSetValueEx(HKEY hKey, const std::string& valueName, DWORD type, const uint8_t* data,
                   std::size_t size);
LONG RegDeleteValue(HKEY hKey, const std::string& valueName);

namespace reg {

// Typed access over the functions above. A value of another type is ERROR_UNSUPPORTED_TYPE.
// setMultiString refuses texts that are empty or hold a NUL (they cannot be stored in the list
// form) with ERROR_INVALID_PARAMETER; setString refuses texts holding a NUL.
LONG getString(HKEY hKey, const std::string& valueName,
               std::string* value); // REG_SZ, REG_EXPAND_SZ
LONG setString(HKEY hKey, const std::string& valueName, const std::string& value,
               DWORD type = REG_SZ);
LONG getDword(HKEY hKey, const std::string& valueName, DWORD* value);
LONG setDword(HKEY hKey, const std::string& valueName, DWORD value);
LONG getMultiString(HKEY hKey, const std::string& valueName, std::vector<std::string>* value);
LONG setMultiString(HKEY hKey, const std::string& valueName, const std::vector<std::string>& value);

// The system's text for one of the result codes above, as the system's message table words it
// ("The system cannot find the file specified."), without a line end; "Unknown error N" for a
// code the table does not hold.
std::string systemMessage(LONG code);

// The path of the store in use, and a way for a process (tests above all) to point at another;
// an empty path returns to the one the environment names. Missing folders of the store's path
// are created (mode 0700) when it is first opened.
std::string storePath();
void setStorePath(const std::string& path);

// RAII handle; open and create close the handle held before.
class Key {
public:
    Key() = default;
    explicit Key(HKEY h) : m_h(h) {}
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    Key(Key&& o) noexcept : m_h(o.m_h) { o.m_h = nullptr; }
    Key& operator=(Key&& o) noexcept;
    ~Key() { close(); }

    LONG open(HKEY root, const std::string& path, REGSAM sam = KEY_READ);
    LONG create(HKEY root, const std::string& path, REGSAM sam = KEY_ALL_ACCESS);
    void close();
    HKEY get() const { return m_h; }
    explicit operator bool() const { return m_h != nullptr; }

private:
    HKEY m_h = nullptr;
};

} // namespace reg
