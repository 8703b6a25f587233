#include "serialize/store/WorkgroupSettings.h"

#include "platform/registry/TRegistry.h"

#include <utility>

namespace {

// The suite's default administrative account: the one place that names it.
const char* const defaultAccountName = "VeltroAdmin";
const char* const defaultPassword = "Vozorura-2.0.3";

} // namespace

WorkgroupSettings::WorkgroupSettings(std::string accountName, std::string password)
    : m_accountName(std::move(accountName)), m_password(std::move(password)) {}

WorkgroupSettings WorkgroupSettings::defaults() {
    return WorkgroupSettings(defaultAccountName, defaultPassword);
}

WorkgroupSettings WorkgroupSettings::read() {
    WorkgroupSettings settings = defaults();
    try {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly(registryKey))
            return settings;
        if (registry.ValueExists(accountNameValue))
            settings.m_accountName = registry.ReadString(accountNameValue);
        if (registry.ValueExists(passwordValue))
            settings.m_password = registry.ReadString(passwordValue);
    } catch (const ERegistryException&) {
        // A value of the wrong type counts as missing: the default stands.
    }
    return settings;
}
