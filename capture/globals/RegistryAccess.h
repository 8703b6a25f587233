// The registry access component of the capture program: a key object opened on a key of a root
// (HKEY_LOCAL_MACHINE for every caller), whose values are read through value objects and written
// by name, and whose sub-keys are created and tested. A value that does not exist reads as the
// empty text, so callers take an empty text as "not set". Texts and whole numbers are written; a
// number is stored as a DWORD and read back as its decimal text. Failures (a key that cannot be
// opened, a write that fails) raise ERegistryException with the registry's error code.
#pragma once

#include "platform/com/Variant.h"
#include "platform/registry/Registry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace capture {

class RegKey;

// A named value of an open key: what it held when it was read, and a write back under its name.
class RegValue {
public:
    // The stored text: a text as it stands, a number as its decimal text, "" when missing.
    const std::string& Text() const { return m_text; }
    // The stored number; a text that is no number (the empty one included) raises the run time's
    // Type mismatch (13).
    double Number() const;
    // Whether the value exists.
    bool Exists() const { return m_exists; }
    // Writes the value (a text, or a whole number) under its name in its key.
    void Write(const VARIANT& value);

private:
    friend class RegKey;
    RegValue(std::shared_ptr<reg::Key> key, std::string name);

    std::shared_ptr<reg::Key> m_key;
    std::string m_name;
    std::string m_text;
    bool m_exists = false;
};

class RegKey {
public:
    RegKey() = default;
    // Opens an existing key (for reading and writing); a missing one raises.
    RegKey(HKEY root, const std::string& path) { Open(root, path); }

    void Open(HKEY root, const std::string& path);
    bool IsOpen() const { return m_key && *m_key; }
    const std::string& Path() const { return m_path; }

    // The value of that name, read now.
    RegValue Value(const std::string& name) const;
    // Shorthands: the value's text ("" when missing) and its number (as RegValue::Number).
    std::string Text(const std::string& name) const { return Value(name).Text(); }
    double Number(const std::string& name) const { return Value(name).Number(); }
    // Creates or replaces the value: a text as REG_SZ, a whole number (VT_I2, VT_I4, ...)
    // as a DWORD; any other kind is written as its text.
    void WriteValue(const VARIANT& value, const std::string& name);
    // Creates the sub-key below the open key when it is missing.
    void CreateSubKey(const std::string& name);
    // Whether the open key has that sub-key (names compared without regard to case).
    bool HasSubKey(const std::string& name) const;

private:
    friend class RegValue;
    const reg::Key& key() const;

    std::shared_ptr<reg::Key> m_key;
    std::string m_path;
};

// Opens an existing key of HKEY_LOCAL_MACHINE.
inline RegKey OpenMachineKey(const std::string& path) {
    return RegKey(HKEY_LOCAL_MACHINE, path);
}

// Writes under HKEY_LOCAL_MACHINE that are undone together: each write keeps what its value held
// before, each sub-key made is remembered, and Undo puts every value back (or removes it when it
// did not exist) and deletes the sub-keys made, the last first. A writer that fails half-way calls
// Undo, so the registry is as it was before the first write.
class RegistryChange {
public:
    // Creates the sub-key below the key when it is missing.
    void EnsureKey(const std::string& parentPath, const std::string& subKey);
    // Writes the value as RegKey::WriteValue does.
    void Write(const std::string& keyPath, const std::string& name, const VARIANT& value);
    void Undo() noexcept;

private:
    struct Previous {
        std::string keyPath, name;
        bool existed = false;
        DWORD type = REG_NONE;
        std::vector<uint8_t> data;
    };
    std::vector<Previous> m_values;
    std::vector<std::pair<std::string, std::string>> m_keys; // parent path, sub-key made
};

} // namespace capture
