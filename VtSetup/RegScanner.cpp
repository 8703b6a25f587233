#include "VtSetup/RegScanner.h"

#include "common/Exception.h"

#include <cstdio>
#include <utility>

namespace vtsetup {

namespace {

// The predefined roots the file may name; the last three have no store here and fail when a
// tree under them is written.
struct RootEntry {
    const char* name;
    uintptr_t handle;
};
constexpr RootEntry RootTable[] = {
    {"HKEY_CLASSES_ROOT", 0x80000000u},     {"HKEY_CURRENT_USER", 0x80000001u},
    {"HKEY_LOCAL_MACHINE", 0x80000002u},    {"HKEY_USERS", 0x80000003u},
    {"HKEY_PERFORMANCE_DATA", 0x80000004u}, {"HKEY_CURRENT_CONFIG", 0x80000005u},
};

constexpr const char* RegTypeNames[] = {"REG_NONE",
                                        "REG_SZ",
                                        "REG_EXPAND_SZ",
                                        "REG_BINARY",
                                        "REG_DWORD",
                                        "REG_DWORD_BIG_ENDIAN",
                                        "REG_LINK",
                                        "REG_MULTI_SZ",
                                        "REG_RESOURCE_LIST",
                                        "REG_FULL_RESOURCE_DESCRIPTOR",
                                        "REG_RESOURCE_REQUIREMENTS_LIST"};

std::string scannerMessage(const char* format, const std::string& text, LONG code) {
    char buffer[1024];
    std::snprintf(buffer, sizeof(buffer), format, text.c_str(), static_cast<unsigned>(code),
                  reg::systemMessage(code).c_str());
    return buffer;
}

std::string scannerMessage(const char* format, LONG code) {
    char buffer[1024];
    std::snprintf(buffer, sizeof(buffer), format, static_cast<unsigned>(code),
                  reg::systemMessage(code).c_str());
    return buffer;
}

// Holds one open registry key for a scan or write step.
class TKeyHandle {
public:
    TKeyHandle() = default;
    ~TKeyHandle() {
        if (m_h)
            RegCloseKey(m_h);
    }
    TKeyHandle(const TKeyHandle&) = delete;
    TKeyHandle& operator=(const TKeyHandle&) = delete;
    HKEY* put() { return &m_h; }
    HKEY get() const { return m_h; }

private:
    HKEY m_h = nullptr;
};

void scanKey(HKEY handle, TRegKey& key) {
    // Values first, then subkeys, each in the registry's enumeration order.
    for (DWORD index = 0;; ++index) {
        std::string name;
        DWORD type = 0;
        LONG result = RegEnumValue(handle, index, &name, &type);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        std::vector<uint8_t> data;
        if (result == ERROR_SUCCESS)
            result = RegQueryValueEx(handle, name, &type, &data);
        if (result != ERROR_SUCCESS)
            throw Exception(
                scannerMessage("TRegScanner, failure in RegEnumValue (0x%x): %s", result));
        std::string content;
        DWORD number = 0;
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            content.assign(data.begin(), data.end());
            content = content.substr(0, content.find('\0'));
        } else if (type == REG_BINARY) {
            content.assign(data.begin(), data.end());
        } else if (type == REG_DWORD && data.size() >= 4) {
            number =
                DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
        }
        key.values.emplace_back(name, type, std::move(content), number, &key);
    }
    for (DWORD index = 0;; ++index) {
        std::string name;
        const LONG result = RegEnumKeyEx(handle, index, &name);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS)
            throw Exception(
                scannerMessage("TRegScanner, failure in RegEnumKeyEx (0x%x): %s", result));
        auto subkey = std::make_unique<TRegKey>();
        subkey->parent = &key;
        subkey->name = name;
        subkey->root = key.root;
        TKeyHandle sub;
        const LONG opened = RegOpenKeyEx(handle, name, 0, KEY_READ, sub.put());
        if (opened != ERROR_SUCCESS)
            throw Exception(scannerMessage(
                "TRegScanner, opening of registry key %s failed (%0x): %s", name, opened));
        TRegKey& added = *subkey;
        key.subkeys.push_back(std::move(subkey));
        scanKey(sub.get(), added);
    }
}

void writeKey(const TRegKey& key, const std::string& parentPath) {
    const std::string path = parentPath.empty() ? key.name : parentPath + "\\" + key.name;
    TKeyHandle handle;
    const LONG created = RegCreateKeyEx(key.root, path, KEY_READ | KEY_WRITE, handle.put());
    if (created != ERROR_SUCCESS)
        throw Exception(scannerMessage("Error creating registry key %s (0x%x): %s", path, created));
    for (const TValue& value : key.values) {
        std::string bytes;
        if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
            bytes = value.data;
            bytes.push_back('\0'); // the size counts the terminator
        } else if (value.type == REG_BINARY) {
            // A value scanned from the registry holds its bytes; one loaded, its hex text.
            bytes = value.hexText ? hexToBytes(value.data) : value.data;
        } else {
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(static_cast<char>((value.dword >> shift) & 0xFF));
        }
        const LONG written =
            RegSetValueEx(handle.get(), value.name, value.type,
                          reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        if (written != ERROR_SUCCESS)
            throw Exception(scannerMessage("Error writing registry value '%s' (0x%x): %s",
                                           value.name, written));
    }
    for (const auto& subkey : key.subkeys)
        writeKey(*subkey, path);
}

} // namespace

TValue::TValue(std::string valueName, DWORD valueType, std::string content, DWORD number,
               TRegKey* holder)
    : name(std::move(valueName)), type(valueType), data(std::move(content)), dword(number),
      key(holder) {
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_BINARY && type != REG_DWORD) {
        char text[96];
        std::snprintf(text, sizeof(text), "TRegScanner::TValue, unrecognized registry type: 0x%x",
                      static_cast<unsigned>(type));
        throw Exception(text);
    }
    if (type == REG_DWORD)
        data.clear();
    else
        dword = 0;
}

void TRegScanner::AddTree(HKEY root, const std::string& path) {
    TKeyHandle handle;
    const LONG opened = RegOpenKeyEx(root, path, 0, KEY_READ, handle.put());
    if (opened != ERROR_SUCCESS)
        throw Exception(scannerMessage("TRegScanner, opening of registry key %s failed (%0x): %s",
                                       path, opened));
    auto key = std::make_unique<TRegKey>();
    key->root = root;
    key->name = path;
    scanKey(handle.get(), *key);
    m_trees.push_back({key.get(), root, path});
    m_keys.push_back(std::move(key));
}

void TRegScanner::WriteToRegistry() const {
    for (const TRegTreeNode& tree : m_trees)
        writeKey(*tree.key, "");
}

void TRegScanner::WriteToRegistryRestoringOnFailure() const {
    TRegScanner snapshot;
    std::vector<std::pair<HKEY, std::string>> absent;
    for (const TRegTreeNode& tree : m_trees) {
        TKeyHandle existing;
        if (tree.root &&
            RegOpenKeyEx(tree.root, tree.key->name, 0, KEY_READ, existing.put()) == ERROR_SUCCESS)
            snapshot.AddTree(tree.root, tree.key->name);
        else if (tree.root)
            absent.emplace_back(tree.root, tree.key->name);
    }
    try {
        WriteToRegistry();
    } catch (const std::exception&) {
        for (const TRegTreeNode& tree : snapshot.m_trees)
            static_cast<void>(RegDeleteTree(tree.root, tree.path));
        for (const auto& [root, path] : absent)
            static_cast<void>(RegDeleteTree(root, path));
        snapshot.WriteToRegistry();
        throw;
    }
}

void TRegScanner::Clear() {
    m_trees.clear();
    m_keys.clear();
}

std::string TRegScanner::RootName(HKEY root) {
    for (const RootEntry& entry : RootTable)
        if (reinterpret_cast<HKEY>(entry.handle) == root)
            return entry.name;
    return {};
}

HKEY TRegScanner::RootOf(const std::string& name) {
    for (const RootEntry& entry : RootTable)
        if (name == entry.name)
            return reinterpret_cast<HKEY>(entry.handle);
    return nullptr;
}

std::string bytesToHex(const std::string& bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += Digits[byte >> 4];
        text += Digits[byte & 0xF];
        text += ' ';
    }
    return text;
}

std::string hexToBytes(const std::string& text) {
    std::string bytes;
    std::size_t position = 0;
    while (position < text.size()) {
        unsigned value = 0;
        int consumed = 0;
        if (std::sscanf(text.c_str() + position, " %2x%n", &value, &consumed) != 1)
            break;
        bytes.push_back(static_cast<char>(value));
        position += 3; // the groups lie every three characters, as the writer lays them out
    }
    return bytes;
}

std::string mapRegType(DWORD type) {
    return type < std::size(RegTypeNames) ? RegTypeNames[type] : "UNRECOGNIZED_REG_TYPE";
}

DWORD regTypeOf(const std::string& name) {
    for (DWORD type = 0; type < std::size(RegTypeNames); ++type)
        if (name == RegTypeNames[type])
            return type;
    return 0;
}

} // namespace vtsetup
