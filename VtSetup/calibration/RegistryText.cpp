#include "VtSetup/calibration/RegistryText.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vtsetup {

LONG readRegistryText(HKEY key, const std::string& name, std::string* text, std::size_t bufferBytes,
                      DWORD* type) {
    DWORD kind = REG_NONE;
    std::vector<uint8_t> data;
    text->clear();
    if (const LONG rc = RegQueryValueEx(key, name, &kind, &data); rc != ERROR_SUCCESS)
        return rc;
    if (type)
        *type = kind;
    const bool isText = kind == REG_SZ || kind == REG_EXPAND_SZ;
    if (data.size() + (isText ? 1 : 0) > bufferBytes)
        return ERROR_MORE_DATA;
    const auto end = std::find(data.begin(), data.end(), uint8_t(0));
    text->assign(data.begin(), end);
    return ERROR_SUCCESS;
}

} // namespace vtsetup
