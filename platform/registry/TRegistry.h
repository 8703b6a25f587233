// Registry access in the manner of the VCL's TRegistry: a root key, one current key opened by a
// path, and typed reads and writes of its values. Used by the programs and servers for their
// settings.
//
// A path that starts with "\" is taken from the root key; any other from the current key (from
// the root when none is open). Reads of a value of the wrong type, and ReadInteger, ReadBool and
// ReadFloat of a missing value, raise ERegistryException; so does every write that fails.
#pragma once

#include "platform/registry/ERegistryException.h"
#include "platform/registry/Registry.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TRegistry {
public:
    TRegistry() = default;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Setting another root closes the current key.
    HKEY RootKey() const { return m_rootKey; }
    void SetRootKey(HKEY rootKey);
    // The path of the current key below the root, without a leading "\"; empty when none is open.
    const std::string& CurrentPath() const { return m_currentPath; }

    // Makes the key the current one, with full access; false when it cannot be opened (or created).
    bool OpenKey(const std::string& key, bool canCreate);
    // Makes the key the current one for reading only; false when it cannot be opened.
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    bool KeyExists(const std::string& key);
    bool ValueExists(const std::string& name);

    // A missing value reads as an empty text. REG_SZ or REG_EXPAND_SZ.
    std::string ReadString(const std::string& name);
    void WriteString(const std::string& name, const std::string& value);
    void WriteExpandString(const std::string& name, const std::string& value);
    // REG_DWORD holding a signed 32-bit integer.
    int32_t ReadInteger(const std::string& name);
    void WriteInteger(const std::string& name, int32_t value);
    // An integer, true when not 0; written as 1 or 0.
    bool ReadBool(const std::string& name);
    void WriteBool(const std::string& name, bool value);
    // Eight bytes of REG_BINARY holding the double.
    double ReadFloat(const std::string& name);
    void WriteFloat(const std::string& name, double value);
    // A missing value reads as no bytes. Any type but the text and integer ones.
    std::vector<uint8_t> ReadBinaryData(const std::string& name);
    void WriteBinaryData(const std::string& name, std::span<const uint8_t> value);

    // Names of the current key's subkeys and values; empty when no key is open.
    std::vector<std::string> GetKeyNames();
    std::vector<std::string> GetValueNames();
    // Deletes the key with all its subkeys; false when it cannot. An empty path deletes nothing.
    bool DeleteKey(const std::string& key);
    bool DeleteValue(const std::string& name);
    bool HasSubKeys();

private:
    bool openCurrent(const std::string& key, bool canCreate, REGSAM access);
    // The key a path starts from, and the current path that it leads to.
    HKEY baseKey(const std::string& key) const;
    std::string pathOf(const std::string& key) const;
    std::vector<uint8_t> readData(const std::string& name, DWORD* type);
    void writeData(const std::string& name, DWORD type, const uint8_t* data, std::size_t size);

    HKEY m_rootKey = HKEY_CURRENT_USER;
    reg::Key m_currentKey;
    std::string m_currentPath;
};
