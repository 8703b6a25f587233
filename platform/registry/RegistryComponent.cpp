#include "platform/registry/RegistryComponent.h"

#include "platform/registry/ERegistryException.h"

namespace reg {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& name, LONG code) {
    throw ERegistryException(what + " \"" + name + "\" failed (registry error " +
                             std::to_string(code) + ")");
}

} // namespace

void RegistryObject::OpenKey(HKEY root, const std::string& path) {
    Key key;
    if (const LONG rc = key.open(root, path, KEY_ALL_ACCESS); rc != ERROR_SUCCESS)
        fail("Opening the key", path, rc);
    m_key = std::move(key);
}

void RegistryObject::CreateSubKey(const std::string& name) {
    if (!m_key)
        fail("Creating the sub-key", name, ERROR_INVALID_HANDLE);
    HKEY created = nullptr;
    if (const LONG rc = RegCreateKeyEx(m_key.get(), name, KEY_ALL_ACCESS, &created);
        rc != ERROR_SUCCESS)
        fail("Creating the sub-key", name, rc);
    RegCloseKey(created);
}

std::string RegistryObject::ReadValue(const std::string& name) const {
    if (!m_key)
        fail("Reading the value", name, ERROR_INVALID_HANDLE);
    std::string text;
    const LONG rc = getString(m_key.get(), name, &text);
    if (rc == ERROR_FILE_NOT_FOUND)
        return {};
    if (rc != ERROR_SUCCESS)
        fail("Reading the value", name, rc);
    return text;
}

std::string RegistryObject::GetValue(const std::string& name) const {
    if (!m_key)
        fail("Reading the value", name, ERROR_INVALID_HANDLE);
    std::string text;
    if (const LONG rc = getString(m_key.get(), name, &text); rc != ERROR_SUCCESS)
        fail("Reading the value", name, rc);
    return text;
}

void RegistryObject::WriteValue(const std::string& data, const std::string& name) {
    if (!m_key)
        fail("Writing the value", name, ERROR_INVALID_HANDLE);
    if (const LONG rc = setString(m_key.get(), name, data); rc != ERROR_SUCCESS)
        fail("Writing the value", name, rc);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace reg
