#include "platform/com/CaseInsensitive.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace com {

namespace fs = std::filesystem;

namespace {

char foldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool isKind(const fs::path& path, EntryKind kind) {
    std::error_code ec;
    switch (kind) {
    case EntryKind::Folder:
        return fs::is_directory(path, ec);
    case EntryKind::File:
        return fs::is_regular_file(path, ec);
    default:
        return true;
    }
}

} // namespace

bool equalsNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return foldAscii(x) == foldAscii(y); });
}

std::optional<fs::path> findEntryNoCase(const fs::path& path, EntryKind kind) {
    std::error_code ec;
    if (fs::exists(path, ec))
        return isKind(path, kind) ? std::optional(path) : std::nullopt;
    const std::string wanted = path.filename().string();
    if (wanted.empty())
        return std::nullopt;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::vector<fs::path> matches;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (equalsNoCase(it->path().filename().string(), wanted) && isKind(it->path(), kind))
            matches.push_back(path.has_parent_path() ? it->path() : it->path().filename());
    if (matches.empty())
        return std::nullopt;
    return *std::min_element(matches.begin(), matches.end());
}

} // namespace com
