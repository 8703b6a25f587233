#include "common/CaseInsensitivePath.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

namespace mirl {

namespace fs = std::filesystem;

namespace {

template <typename Accept>
std::optional<fs::path> findAccepted(const fs::path& path, Accept accept) {
    std::error_code ec;
    if (fs::exists(path, ec))
        return accept(path) ? std::optional(path) : std::nullopt;
    const std::string wanted = path.filename().string();
    if (wanted.empty())
        return std::nullopt;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::vector<fs::path> matches;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (NamesEqualNoCase(it->path().filename().string(), wanted) && accept(it->path()))
            matches.push_back(path.has_parent_path() ? it->path() : it->path().filename());
    if (matches.empty())
        return std::nullopt;
    return *std::min_element(matches.begin(), matches.end());
}

} // namespace

bool NamesEqualNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::optional<fs::path> FindPathNoCase(const fs::path& path) {
    return findAccepted(path, [](const fs::path&) { return true; });
}

std::optional<fs::path> FindFolderNoCase(const fs::path& path) {
    return findAccepted(path, [](const fs::path& p) {
        std::error_code ec;
        return fs::is_directory(p, ec);
    });
}

std::optional<fs::path> FindFileNoCase(const fs::path& path) {
    return findAccepted(path, [](const fs::path& p) {
        std::error_code ec;
        return fs::is_regular_file(p, ec);
    });
}

} // namespace mirl
