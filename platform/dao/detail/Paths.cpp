#include "platform/dao/detail/Paths.h"

#include "platform/com/CaseInsensitive.h"
#include "platform/dao/Error.h"

#include <filesystem>
#include <system_error>

namespace dao::detail {

namespace fs = std::filesystem;

namespace {

fs::path absolute(const std::string& path) {
    if (path.empty())
        throw Error(errInvalidPath, path);
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    if (ec)
        throw Error(errInvalidPath, path);
    return p.lexically_normal();
}

// The folder of p, each part matched without regard to case.
fs::path resolveFolder(const fs::path& folder, const std::string& original) {
    fs::path current = folder.root_path();
    for (const auto& part : folder.relative_path()) {
        if (part.empty())
            continue;
        const auto next = com::findEntryNoCase(current / part, com::EntryKind::Folder);
        if (!next)
            throw Error(errInvalidPath, folder.string().empty() ? original : folder.string());
        current = *next;
    }
    return current;
}

} // namespace

std::string existingFile(const std::string& path) {
    const fs::path p = absolute(path);
    const fs::path folder = resolveFolder(p.parent_path(), path);
    const auto found = com::findEntryNoCase(folder / p.filename(), com::EntryKind::File);
    if (!found)
        throw Error(errFileNotFound, p.string());
    return found->string();
}

std::string newFile(const std::string& path) {
    const fs::path p = absolute(path);
    if (p.filename().empty())
        throw Error(errInvalidPath, path);
    return (resolveFolder(p.parent_path(), path) / p.filename()).string();
}

bool fileExists(const std::string& path) {
    try {
        existingFile(path);
        return true;
    } catch (const Error&) {
        return false;
    }
}

} // namespace dao::detail
