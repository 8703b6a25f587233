#include "platform/dao/detail/Paths.h"

#include "platform/dao/Error.h"
#include "platform/dao/detail/Text.h"

#include <filesystem>
#include <system_error>

namespace dao::detail {

namespace fs = std::filesystem;

namespace {

// The entry of a folder whose name equals name when letter case is ignored.
bool findNoCase(const fs::path& folder, const fs::path& name, fs::path& found) {
    std::error_code ec;
    if (fs::exists(folder / name, ec)) {
        found = folder / name;
        return true;
    }
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (equalsNoCase(it->path().filename().string(), name.string())) {
            found = it->path();
            return true;
        }
    }
    return false;
}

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
        fs::path next;
        std::error_code ec;
        if (!findNoCase(current, part, next) || !fs::is_directory(next, ec))
            throw Error(errInvalidPath, folder.string().empty() ? original : folder.string());
        current = next;
    }
    return current;
}

} // namespace

std::string existingFile(const std::string& path) {
    const fs::path p = absolute(path);
    const fs::path folder = resolveFolder(p.parent_path(), path);
    fs::path found;
    std::error_code ec;
    if (!findNoCase(folder, p.filename(), found) || fs::is_directory(found, ec))
        throw Error(errFileNotFound, p.string());
    return found.string();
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
