// The registry and path component the viewer library's tools use: a registry object that opens a
// key by root and path, creates sub-keys below it, and reads and writes named values as texts
// (a missing value reads as the empty text, or fails through GetValue), and the folder of a path.
// On the suite's registry (Registry.h). Every failure raises ERegistryException with its text.
#pragma once

#include "platform/registry/Registry.h"

#include <string>

namespace reg {

class RegistryObject {
public:
    RegistryObject() = default;
    RegistryObject(const RegistryObject&) = delete;
    RegistryObject& operator=(const RegistryObject&) = delete;

    // Opens an existing key; later calls act on it.
    void OpenKey(HKEY root, const std::string& path);
    // Creates the sub-key below the open key when it is missing; an existing one is left as it is.
    void CreateSubKey(const std::string& name);
    // The value's data as text; the empty text when the value is missing.
    std::string ReadValue(const std::string& name) const;
    // The value's data as text; a missing value fails.
    std::string GetValue(const std::string& name) const;
    // Creates the value or replaces its data.
    void WriteValue(const std::string& data, const std::string& name);

private:
    Key m_key;
};

// The folder part of a path: everything before its last "/" or "\" (empty when it has none).
std::string FolderOf(const std::string& path);

} // namespace reg
