#include "serialize/store/InProcServerLookup.h"

#include "platform/registry/Registry.h"

namespace {

std::optional<std::string> defaultValue(const std::string& key) {
    reg::Key k;
    if (k.open(HKEY_CLASSES_ROOT, key, KEY_READ) != ERROR_SUCCESS)
        return std::nullopt;
    std::string value;
    if (reg::getString(k.get(), "", &value) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::string> lookupInProcServer(const std::string& server) {
    const auto clsid = defaultValue(server + "\\Clsid");
    if (!clsid)
        return std::nullopt;
    return defaultValue("CLSID\\" + *clsid + "\\InprocServer32");
}
