#include "analysis/demo/InstallConfiguration.h"

#include "platform/registry/Registry.h"

#include <stdexcept>

namespace analysis::demo {

bool InstallConfiguration() {
    HKEY key = nullptr;
    DWORD disposition = 0;
    const LONG result =
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, DetectorKey, KEY_READ, &key, &disposition);
    if (result != ERROR_SUCCESS)
        throw std::runtime_error(std::string("cannot create the registry key ") + DetectorKey +
                                 " (error " + std::to_string(result) + ")");
    const reg::Key created(key);
    return disposition == REG_CREATED_NEW_KEY;
}

} // namespace analysis::demo
