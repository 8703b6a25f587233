#include "platform/registry/TRegistry.h"

#include "platform/registry/KeyPath.h"

#include <cstring>

namespace {

bool isAbsolute(const std::string& key) {
    return !key.empty() && key.front() == '\\';
}

[[noreturn]] void invalidType(const std::string& name) {
    throw ERegistryException("Invalid data type for '" + name + "'");
}

[[noreturn]] void getFailed(const std::string& name) {
    throw ERegistryException("Failed to get data for '" + name + "'");
}

[[noreturn]] void setFailed(const std::string& name) {
    throw ERegistryException("Failed to set data for '" + name + "'");
}

void check(LONG result, const std::string& name) {
    if (result != ERROR_SUCCESS)
        setFailed(name);
}

} // namespace

void TRegistry::SetRootKey(HKEY rootKey) {
    if (rootKey == m_rootKey)
        return;
    m_rootKey = rootKey;
    CloseKey();
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    return openCurrent(key, canCreate, KEY_ALL_ACCESS);
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    return openCurrent(key, false, KEY_READ);
}

void TRegistry::CloseKey() {
    m_currentKey.close();
    m_currentPath.clear();
}

bool TRegistry::KeyExists(const std::string& key) {
    reg::Key probe;
    return probe.open(baseKey(key), key, KEY_READ) == ERROR_SUCCESS;
}

bool TRegistry::ValueExists(const std::string& name) {
    DWORD type = REG_NONE;
    return RegQueryValueEx(m_currentKey.get(), name, &type, nullptr) == ERROR_SUCCESS;
}

std::string TRegistry::ReadString(const std::string& name) {
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
    if (RegQueryValueEx(m_currentKey.get(), name, &type, &data) != ERROR_SUCCESS)
        return "";
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        invalidType(name);
    return std::string(data.begin(), data.end());
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    check(reg::setString(m_currentKey.get(), name, value, REG_SZ), name);
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
    check(reg::setString(m_currentKey.get(), name, value, REG_EXPAND_SZ), name);
}

int32_t TRegistry::ReadInteger(const std::string& name) {
    DWORD value = 0;
    const LONG result = reg::getDword(m_currentKey.get(), name, &value);
    if (result == ERROR_UNSUPPORTED_TYPE)
        invalidType(name);
    if (result != ERROR_SUCCESS)
        getFailed(name);
    return static_cast<int32_t>(value);
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
    check(reg::setDword(m_currentKey.get(), name, static_cast<DWORD>(value)), name);
}

bool TRegistry::ReadBool(const std::string& name) {
    return ReadInteger(name) != 0;
}

void TRegistry::WriteBool(const std::string& name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

double TRegistry::ReadFloat(const std::string& name) {
    DWORD type = REG_NONE;
    const std::vector<uint8_t> data = readData(name, &type);
    double value = 0;
    if (type != REG_BINARY || data.size() != sizeof value)
        invalidType(name);
    std::memcpy(&value, data.data(), sizeof value);
    return value;
}

void TRegistry::WriteFloat(const std::string& name, double value) {
    uint8_t data[sizeof value];
    std::memcpy(data, &value, sizeof value);
    writeData(name, REG_BINARY, data, sizeof data);
}

std::vector<uint8_t> TRegistry::ReadBinaryData(const std::string& name) {
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
    if (RegQueryValueEx(m_currentKey.get(), name, &type, &data) != ERROR_SUCCESS)
        return {};
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_DWORD)
        invalidType(name);
    return data;
}

void TRegistry::WriteBinaryData(const std::string& name, std::span<const uint8_t> value) {
    writeData(name, REG_BINARY, value.data(), value.size());
}

std::vector<std::string> TRegistry::GetKeyNames() {
    std::vector<std::string> names;
    std::string name;
    for (DWORD index = 0; RegEnumKeyEx(m_currentKey.get(), index, &name) == ERROR_SUCCESS; ++index)
        names.push_back(name);
    return names;
}

std::vector<std::string> TRegistry::GetValueNames() {
    std::vector<std::string> names;
    std::string name;
    for (DWORD index = 0; RegEnumValue(m_currentKey.get(), index, &name) == ERROR_SUCCESS; ++index)
        names.push_back(name);
    return names;
}

bool TRegistry::DeleteKey(const std::string& key) {
    if (reg::splitKeyPath(key).empty())
        return false;
    return RegDeleteTree(baseKey(key), key) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::string& name) {
    return RegDeleteValue(m_currentKey.get(), name) == ERROR_SUCCESS;
}

bool TRegistry::HasSubKeys() {
    std::string name;
    return RegEnumKeyEx(m_currentKey.get(), 0, &name) == ERROR_SUCCESS;
}

bool TRegistry::openCurrent(const std::string& key, bool canCreate, REGSAM access) {
    reg::Key next;
    const bool create = canCreate && !reg::splitKeyPath(key).empty();
    const LONG result =
        create ? next.create(baseKey(key), key, access) : next.open(baseKey(key), key, access);
    if (result != ERROR_SUCCESS)
        return false;
    m_currentPath = pathOf(key);
    m_currentKey = std::move(next);
    return true;
}

HKEY TRegistry::baseKey(const std::string& key) const {
    return isAbsolute(key) || !m_currentKey ? m_rootKey : m_currentKey.get();
}

std::string TRegistry::pathOf(const std::string& key) const {
    std::string path = isAbsolute(key) || !m_currentKey ? std::string() : m_currentPath;
    for (const std::string& name : reg::splitKeyPath(key)) {
        if (!path.empty())
            path += '\\';
        path += name;
    }
    return path;
}

std::vector<uint8_t> TRegistry::readData(const std::string& name, DWORD* type) {
    std::vector<uint8_t> data;
    if (RegQueryValueEx(m_currentKey.get(), name, type, &data) != ERROR_SUCCESS)
        getFailed(name);
    return data;
}

void TRegistry::writeData(const std::string& name, DWORD type, const uint8_t* data,
                          std::size_t size) {
    check(RegSetValueEx(m_currentKey.get(), name, type, data, size), name);
}
