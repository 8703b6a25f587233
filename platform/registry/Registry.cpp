#include "platform/registry/Registry.h"

#include "platform/registry/KeyPath.h"
#include "platform/registry/RegistryError.h"
#include "platform/registry/RegistryStore.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <unordered_map>

namespace {

bool isWritable(REGSAM sam) {
    return (sam & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
}

std::optional<int64_t> hiveRoot(HKEY hKey) {
    if (hKey == HKEY_CLASSES_ROOT)
        return RegistryStore::ClassesRoot;
    if (hKey == HKEY_CURRENT_USER)
        return RegistryStore::CurrentUser;
    if (hKey == HKEY_LOCAL_MACHINE)
        return RegistryStore::LocalMachine;
    return std::nullopt;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string homeFolder() {
    if (std::string home = environment("HOME"); !home.empty())
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return "";
    return found->pw_dir;
}

std::string environmentStorePath() {
    if (std::string path = environment("VELTRO_REGISTRY"); !path.empty())
        return path;
    // A relative XDG_DATA_HOME is invalid and ignored.
    if (std::string data = environment("XDG_DATA_HOME"); !data.empty() && data.front() == '/')
        return data + "/veltro/registry.db";
    if (std::string home = homeFolder(); !home.empty())
        return home + "/.local/share/veltro/registry.db";
    return "";
}

// An open handle: the store it was opened in, its key, and whether it may write.
struct OpenKey {
    std::shared_ptr<RegistryStore> store;
    int64_t id = 0;
    bool writable = false;
};

// The process's registry state: the store in use and the open handles. Used under `mutex`.
class RegistryState {
public:
    std::mutex mutex;

    std::string storePath() const {
        return m_override.empty() ? environmentStorePath() : m_override;
    }
    void setStorePath(const std::string& path) { m_override = path; }

    OpenKey resolve(HKEY hKey) {
        if (const auto root = hiveRoot(hKey))
            return {currentStore(), *root, true};
        const auto found = m_handles.find(reinterpret_cast<uintptr_t>(hKey));
        if (found == m_handles.end())
            throw RegistryError(ERROR_INVALID_HANDLE);
        return found->second;
    }

    OpenKey resolveWritable(HKEY hKey) {
        OpenKey key = resolve(hKey);
        if (!key.writable)
            throw RegistryError(ERROR_ACCESS_DENIED);
        return key;
    }

    HKEY add(OpenKey key) {
        if (m_next >= 0x80000000u && m_next < 0x80000100u) // the hives' values
            m_next = 0x80000100u;
        const uintptr_t value = m_next++;
        m_handles.emplace(value, std::move(key));
        return reinterpret_cast<HKEY>(value);
    }

    void remove(HKEY hKey) {
        if (hiveRoot(hKey))
            return;
        if (m_handles.erase(reinterpret_cast<uintptr_t>(hKey)) == 0)
            throw RegistryError(ERROR_INVALID_HANDLE);
    }

private:
    // The store at the current path, opened afresh when the path has changed.
    std::shared_ptr<RegistryStore> currentStore() {
        const std::string path = storePath();
        if (!m_current || m_current->path() != path)
            m_current = std::make_shared<RegistryStore>(path);
        return m_current;
    }

    std::string m_override;
    std::shared_ptr<RegistryStore> m_current;
    std::unordered_map<uintptr_t, OpenKey> m_handles;
    uintptr_t m_next = 1;
};

// At namespace scope in this library, so that it outlives the static objects of the programs and
// libraries that use it.
RegistryState g_registry;

// Runs `work` under the registry's lock, turning its failures into result codes.
template <typename Work> LONG guarded(Work&& work) {
    try {
        const std::lock_guard lock(g_registry.mutex);
        work(g_registry);
        return ERROR_SUCCESS;
    } catch (const RegistryError& error) {
        return error.code();
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

// Brings value data into its stored form; false when it is not valid for its type.
bool normalise(RegistryStore::Value* value) {
    auto& data = value->data;
    switch (value->type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        while (!data.empty() && data.back() == 0)
            data.pop_back();
        return std::find(data.begin(), data.end(), 0) == data.end();
    case REG_DWORD:
        return data.size() == 4;
    case REG_NONE:
    case REG_BINARY:
    case REG_MULTI_SZ:
        return true;
    default:
        return false;
    }
}

LONG queryTyped(HKEY hKey, const std::string& valueName, std::vector<uint8_t>* data,
                std::initializer_list<DWORD> types) {
    DWORD type = REG_NONE;
    if (const LONG result = RegQueryValueEx(hKey, valueName, &type, data); result != ERROR_SUCCESS)
        return result;
    return std::find(types.begin(), types.end(), type) != types.end() ? ERROR_SUCCESS
                                                                      : ERROR_UNSUPPORTED_TYPE;
}

} // namespace

LONG RegOpenKeyEx(HKEY hKey, const std::string& subKey, DWORD, REGSAM samDesired, HKEY* phkResult) {
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    return guarded([&](RegistryState& state) {
        const OpenKey base = state.resolve(hKey);
        const int64_t id = base.store->openKey(base.id, reg::splitKeyPath(subKey));
        *phkResult = state.add({base.store, id, isWritable(samDesired)});
    });
}

LONG RegCreateKeyEx(HKEY hKey, const std::string& subKey, REGSAM samDesired, HKEY* phkResult,
                    DWORD* disposition) {
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    return guarded([&](RegistryState& state) {
        const OpenKey base = state.resolve(hKey);
        const auto key = base.store->createKey(base.id, reg::splitKeyPath(subKey), base.writable);
        *phkResult = state.add({base.store, key.id, isWritable(samDesired)});
        if (disposition)
            *disposition = key.created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    });
}

LONG RegCloseKey(HKEY hKey) {
    return guarded([&](RegistryState& state) { state.remove(hKey); });
}

LONG RegDeleteKey(HKEY hKey, const std::string& subKey) {
    return guarded([&](RegistryState& state) {
        const OpenKey base = state.resolveWritable(hKey);
        base.store->deleteKey(base.id, reg::splitKeyPath(subKey));
    });
}

LONG RegDeleteTree(HKEY hKey, const std::string& subKey) {
    return guarded([&](RegistryState& state) {
        const OpenKey base = state.resolveWritable(hKey);
        base.store->deleteTree(base.id, reg::splitKeyPath(subKey));
    });
}

LONG RegEnumKeyEx(HKEY hKey, DWORD index, std::string* name) {
    if (!name)
        return ERROR_INVALID_PARAMETER;
    return guarded([&](RegistryState& state) {
        const OpenKey key = state.resolve(hKey);
        *name = key.store->subKeyName(key.id, index);
    });
}

LONG RegEnumValue(HKEY hKey, DWORD index, std::string* name, DWORD* type) {
    if (!name)
        return ERROR_INVALID_PARAMETER;
    return guarded([&](RegistryState& state) {
        const OpenKey key = state.resolve(hKey);
        DWORD found = REG_NONE;
        *name = key.store->valueName(key.id, index, &found);
        if (type)
            *type = found;
    });
}

LONG RegQueryValueEx(HKEY hKey, const std::string& valueName, DWORD* type,
                     std::vector<uint8_t>* data) {
    return guarded([&](RegistryState& state) {
        const OpenKey key = state.resolve(hKey);
        RegistryStore::Value value = key.store->queryValue(key.id, valueName);
        if (type)
            *type = value.type;
        if (data)
            *data = std::move(value.data);
    });
}

LONG RegSetValueEx(HKEY hKey, const std::string& valueName, DWORD type, const uint8_t* data,
                   std::size_t size) {
    if (!data && size > 0)
        return ERROR_INVALID_PARAMETER;
    RegistryStore::Value value{type, size > 0 ? std::vector<uint8_t>(data, data + size)
                                              : std::vector<uint8_t>()};
    if (!normalise(&value))
        return ERROR_INVALID_PARAMETER;
    return guarded([&](RegistryState& state) {
        const OpenKey key = state.resolveWritable(hKey);
        key.store->setValue(key.id, valueName, value);
    });
}

LONG RegDeleteValue(HKEY hKey, const std::string& valueName) {
    return guarded([&](RegistryState& state) {
        const OpenKey key = state.resolveWritable(hKey);
        key.store->deleteValue(key.id, valueName);
    });
}

namespace reg {

LONG getString(HKEY hKey, const std::string& valueName, std::string* value) {
    if (!value)
        return ERROR_INVALID_PARAMETER;
    std::vector<uint8_t> data;
    if (const LONG result = queryTyped(hKey, valueName, &data, {REG_SZ, REG_EXPAND_SZ});
        result != ERROR_SUCCESS)
        return result;
    value->assign(data.begin(), data.end());
    return ERROR_SUCCESS;
}

LONG setString(HKEY hKey, const std::string& valueName, const std::string& value, DWORD type) {
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || value.find('\0') != std::string::npos)
        return ERROR_INVALID_PARAMETER;
    return RegSetValueEx(hKey, valueName, type, reinterpret_cast<const uint8_t*>(value.data()),
                         value.size());
}

LONG getDword(HKEY hKey, const std::string& valueName, DWORD* value) {
    if (!value)
        return ERROR_INVALID_PARAMETER;
    std::vector<uint8_t> data;
    if (const LONG result = queryTyped(hKey, valueName, &data, {REG_DWORD});
        result != ERROR_SUCCESS)
        return result;
    if (data.size() != 4)
        return ERROR_UNSUPPORTED_TYPE;
    *value = DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
    return ERROR_SUCCESS;
}

LONG setDword(HKEY hKey, const std::string& valueName, DWORD value) {
    const uint8_t data[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                             uint8_t(value >> 24)};
    return RegSetValueEx(hKey, valueName, REG_DWORD, data, sizeof data);
}

LONG getMultiString(HKEY hKey, const std::string& valueName, std::vector<std::string>* value) {
    if (!value)
        return ERROR_INVALID_PARAMETER;
    std::vector<uint8_t> data;
    if (const LONG result = queryTyped(hKey, valueName, &data, {REG_MULTI_SZ});
        result != ERROR_SUCCESS)
        return result;
    value->clear();
    for (auto begin = data.begin(); begin != data.end();) {
        const auto end = std::find(begin, data.end(), 0);
        if (end == begin) // the closing empty text
            break;
        value->emplace_back(begin, end);
        begin = end == data.end() ? end : end + 1;
    }
    return ERROR_SUCCESS;
}

LONG setMultiString(HKEY hKey, const std::string& valueName,
                    const std::vector<std::string>& value) {
    std::vector<uint8_t> data;
    for (const std::string& text : value) {
        if (text.empty() || text.find('\0') != std::string::npos)
            return ERROR_INVALID_PARAMETER;
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(0);
    }
    data.push_back(0);
    return RegSetValueEx(hKey, valueName, REG_MULTI_SZ, data.data(), data.size());
}

std::string systemMessage(LONG code) {
    struct CodeText {
        LONG code;
        const char* text;
    };
    static constexpr CodeText texts[] = {
        {ERROR_SUCCESS, "The operation completed successfully."},
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
        {ERROR_ACCESS_DENIED, "Access is denied."},
        {ERROR_INVALID_HANDLE, "The handle is invalid."},
        {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
        {ERROR_MORE_DATA, "More data is available."},
        {ERROR_NO_MORE_ITEMS, "No more data is available."},
        {ERROR_KEY_DELETED,
         "Illegal operation attempted on a registry key that has been marked for deletion."},
        {ERROR_CANTOPEN, "The configuration registry key could not be opened."},
        {ERROR_CANTREAD, "The configuration registry key could not be read."},
        {ERROR_CANTWRITE, "The configuration registry key could not be written."},
        {ERROR_UNSUPPORTED_TYPE, "Data of this type is not supported."},
    };
    for (const CodeText& entry : texts)
        if (entry.code == code)
            return entry.text;
    return "Unknown error " + std::to_string(code);
}

std::string storePath() {
    const std::lock_guard lock(g_registry.mutex);
    return g_registry.storePath();
}

void setStorePath(const std::string& path) {
    const std::lock_guard lock(g_registry.mutex);
    g_registry.setStorePath(path);
}

Key& Key::operator=(Key&& o) noexcept {
    if (this != &o) {
        close();
        m_h = o.m_h;
        o.m_h = nullptr;
    }
    return *this;
}

LONG Key::open(HKEY root, const std::string& path, REGSAM sam) {
    close();
    return RegOpenKeyEx(root, path, 0, sam, &m_h);
}

LONG Key::create(HKEY root, const std::string& path, REGSAM sam) {
    close();
    return RegCreateKeyEx(root, path, sam, &m_h);
}

void Key::close() {
    if (m_h)
        RegCloseKey(m_h); // ignored: a handle closed elsewhere already is gone either way
    m_h = nullptr;
}

} // namespace reg
