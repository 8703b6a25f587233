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

} // namespace capture
