#include "platform/com/ModuleFile.h"

#include <dlfcn.h>

namespace com {

std::filesystem::path moduleFileOf(const void* code) {
    Dl_info info{};
    if (dladdr(code, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return {};
    std::error_code ec;
    const auto path = std::filesystem::absolute(info.dli_fname, ec);
    return ec ? std::filesystem::path(info.dli_fname) : path;
}

} // namespace com
