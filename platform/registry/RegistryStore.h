// One registry file: keys and values in an SQLite database shared by every process that opens it
// (WAL mode, busy timeout, each call one transaction). Keys are addressed by row id; ids are never
// reused, so a missing id means a deleted key. Failures throw RegistryError. Not thread-safe:
// the registry functions serialise the calls.
#pragma once

#include "platform/com/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

class RegistryStore {
public:
    // Ids of the hives' root keys.
    static constexpr int64_t ClassesRoot = 1;
    static constexpr int64_t CurrentUser = 2;
    static constexpr int64_t LocalMachine = 3;

    struct Value {
        DWORD type = 0;
        std::vector<uint8_t> data;
    };
    struct CreatedKey {
        int64_t id = 0;
        bool created = false;
    };

    // Opens (or makes) the file, creating its missing folders with mode 0700. Other processes
    // opening or writing the file at the same time are waited for, up to the busy timeout.
    explicit RegistryStore(const std::string& path);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    const std::string& path() const { return m_path; }

    // path holds the names of the keys below `base`, none empty.
    int64_t openKey(int64_t base, const std::vector<std::string>& path);
    CreatedKey createKey(int64_t base, const std::vector<std::string>& path, bool mayCreate);
    void deleteKey(int64_t base, const std::vector<std::string>& path);
    void deleteTree(int64_t base, const std::vector<std::string>& path);
    std::string subKeyName(int64_t key, DWORD index);
    std::string valueName(int64_t key, DWORD index, DWORD* type);

    Value queryValue(int64_t key, const std::string& name);
    void setValue(int64_t key, const std::string& name, const Value& value);
    void deleteValue(int64_t key, const std::string& name);

private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };

    void createSchema();
    void requireKey(int64_t id, LONG failure);
    int64_t walk(int64_t base, const std::vector<std::string>& path, LONG failure);

    std::string m_path;
    std::unique_ptr<sqlite3, Closer> m_db;
};
