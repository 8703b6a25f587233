#include "capture/globals/RegistryAccess.h"

#include "platform/registry/ERegistryException.h"
#include "platform/vb/Conversions.h"

namespace capture {

namespace {

[[noreturn]] void refuse(const std::string& what, const std::string& name, LONG code) {
    throw ERegistryException(what + " \"" + name + "\" failed (registry error " +
                             std::to_string(code) + ")");
}

bool isWholeNumber(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

} // namespace

RegValue::RegValue(std::shared_ptr<reg::Key> key, std::string name)
    : m_key(std::move(key)), m_name(std::move(name)) {
    DWORD type = REG_NONE;
    LONG rc = RegQueryValueEx(m_key->get(), m_name, &type, nullptr);
    if (rc == ERROR_FILE_NOT_FOUND)
        return;
    if (rc != ERROR_SUCCESS)
        refuse("Reading the value", m_name, rc);
    m_exists = true;
    if (type == REG_DWORD) {
        DWORD number = 0;
        if (rc = reg::getDword(m_key->get(), m_name, &number); rc != ERROR_SUCCESS)
            refuse("Reading the value", m_name, rc);
        m_text = std::to_string(static_cast<int32_t>(number));
        return;
    }
    if (rc = reg::getString(m_key->get(), m_name, &m_text); rc != ERROR_SUCCESS)
        refuse("Reading the value", m_name, rc);
}

double RegValue::Number() const {
    return vb::CDbl(com::Variant(m_text));
}

void RegValue::Write(const VARIANT& value) {
    RegKey key;
    key.m_key = m_key;
    key.WriteValue(value, m_name);
    m_exists = true;
    m_text = vb::CStr(value);
}

void RegKey::Open(HKEY root, const std::string& path) {
    auto key = std::make_shared<reg::Key>();
    if (const LONG rc = key->open(root, path, KEY_ALL_ACCESS); rc != ERROR_SUCCESS)
        refuse("Opening the key", path, rc);
    m_key = std::move(key);
    m_path = path;
}

const reg::Key& RegKey::key() const {
    if (!IsOpen())
        refuse("Using the key", m_path, ERROR_INVALID_HANDLE);
    return *m_key;
}

RegValue RegKey::Value(const std::string& name) const {
    key();
    return RegValue(m_key, name);
}

void RegKey::WriteValue(const VARIANT& value, const std::string& name) {
    LONG rc = ERROR_SUCCESS;
    if (isWholeNumber(value.vt))
        rc = reg::setDword(key().get(), name, static_cast<DWORD>(vb::CLng(value)));
    else
        rc = reg::setString(key().get(), name,
                            value.vt == VT_EMPTY || value.vt == VT_NULL ? std::string()
                                                                        : vb::CStr(value));
    if (rc != ERROR_SUCCESS)
        refuse("Writing the value", name, rc);
}

void RegKey::CreateSubKey(const std::string& name) {
    HKEY created = nullptr;
    if (const LONG rc = RegCreateKeyEx(key().get(), name, KEY_ALL_ACCESS, &created);
        rc != ERROR_SUCCESS)
        refuse("Creating the sub-key", name, rc);
    RegCloseKey(created);
}

bool RegKey::HasSubKey(const std::string& name) const {
    HKEY opened = nullptr;
    const LONG rc = RegOpenKeyEx(key().get(), name, 0, KEY_READ, &opened);
    if (rc == ERROR_FILE_NOT_FOUND)
        return false;
    if (rc != ERROR_SUCCESS)
        refuse("Opening the sub-key", name, rc);
    RegCloseKey(opened);
    return true;
}

void RegistryChange::EnsureKey(const std::string& parentPath, const std::string& subKey) {
    // Every missing key on the way is made, as GlobalDeclares::EnsureRegKey does, and remembered.
    const std::string full = parentPath + "\\" + subKey;
    std::string path;
    for (std::size_t start = 0;;) {
        const std::size_t end = full.find('\\', start);
        const std::string part = full.substr(start, end == std::string::npos ? end : end - start);
        const std::string next = path.empty() ? part : path + "\\" + part;
        reg::Key existing;
        if (existing.open(HKEY_LOCAL_MACHINE, next) != ERROR_SUCCESS) {
            reg::Key made;
            if (const LONG rc = made.create(HKEY_LOCAL_MACHINE, next); rc != ERROR_SUCCESS)
                refuse("Creating the key", next, rc);
            m_keys.emplace_back(path, part);
        }
        path = next;
        if (end == std::string::npos)
            return;
        start = end + 1;
    }
}

void RegistryChange::Write(const std::string& keyPath, const std::string& name,
                           const VARIANT& value) {
    RegKey key = OpenMachineKey(keyPath);
    Previous previous{keyPath, name, false, REG_NONE, {}};
    {
        reg::Key reader;
        if (const LONG rc = reader.open(HKEY_LOCAL_MACHINE, keyPath); rc != ERROR_SUCCESS)
            refuse("Opening the key", keyPath, rc);
        const LONG rc = RegQueryValueEx(reader.get(), name, &previous.type, &previous.data);
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            refuse("Reading the value", name, rc);
        previous.existed = rc == ERROR_SUCCESS;
    }
    m_values.push_back(std::move(previous));
    key.WriteValue(value, name);
}

void RegistryChange::Undo() noexcept {
    for (auto it = m_values.rbegin(); it != m_values.rend(); ++it) {
        reg::Key key;
        if (key.open(HKEY_LOCAL_MACHINE, it->keyPath, KEY_ALL_ACCESS) != ERROR_SUCCESS)
            continue;
        if (it->existed)
            RegSetValueEx(key.get(), it->name, it->type, it->data.data(), it->data.size());
        else
            RegDeleteValue(key.get(), it->name);
    }
    for (auto it = m_keys.rbegin(); it != m_keys.rend(); ++it) {
        if (it->first.empty()) {
            RegDeleteKey(HKEY_LOCAL_MACHINE, it->second);
            continue;
        }
        reg::Key parent;
        if (parent.open(HKEY_LOCAL_MACHINE, it->first, KEY_ALL_ACCESS) == ERROR_SUCCESS)
            RegDeleteKey(parent.get(), it->second);
    }
    m_values.clear();
    m_keys.clear();
}

} // namespace capture
