// Splitting registry key paths at "\": empty components (a leading, doubled or trailing "\")
// are left out.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace reg {

inline std::vector<std::string> splitKeyPath(const std::string& path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        if (end > start)
            names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

} // namespace reg
