#include "analysis/dialogs/BackupRequest.h"

#include "platform/registry/ERegistryException.h"
#include "platform/registry/RegistryComponent.h"

namespace analysis {

namespace {

// Writes the values in order; a registry failure ends the writes and is ignored.
void writeRequest(std::initializer_list<std::pair<const char*, std::string>> values) {
    try {
        reg::RegistryObject key;
        key.OpenKey(HKEY_LOCAL_MACHINE, RequestKey);
        for (const auto& [name, data] : values)
            key.WriteValue(data, name);
    } catch (const ERegistryException&) {
        // The program ends all the same; the request is then missing.
    }
}

} // namespace

void RecordCompactRequest(const std::string& database) {
    writeRequest({{CompactValue, database}});
}

void RecordBackupRequest(const std::string& database, const std::string& destination) {
    writeRequest({{BackupValue, database}, {BackupDestValue, destination}});
}

std::string ProposedBackupPath(const std::string& database) {
    std::string preset;
    try {
        reg::RegistryObject key;
        key.OpenKey(HKEY_LOCAL_MACHINE, RequestKey);
        preset = key.ReadValue(BackupLocValue);
    } catch (const ERegistryException&) {
        // A missing or unreadable preset is no error.
    }
    return preset.empty() ? database + ".bak" : preset;
}

} // namespace analysis
