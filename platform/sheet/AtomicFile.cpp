#include "platform/sheet/AtomicFile.h"

#include "platform/sheet/Value.h"

#include <filesystem>
#include <system_error>

namespace sheet {

void WriteFileAtomically(const std::string& path,
                         const std::function<void(const std::string&)>& write) {
    const std::string temporary = path + ".tmp";
    try {
        write(temporary);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        throw SheetError("\"" + path + "\" cannot be written.");
    }
}

} // namespace sheet
