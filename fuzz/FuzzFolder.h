// A private folder for one fuzzing process, under /tmp, made at its start and removed at its
// normal end (a crash leaves it behind), and a file written there whole.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fuzz {

inline std::filesystem::path& folder() {
    static std::filesystem::path path;
    return path;
}

inline void removeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder(), ignored);
}

// Makes the folder once; later calls give the same one.
inline const std::filesystem::path& makeFolder() {
    if (folder().empty()) {
        char pattern[] = "/tmp/veltro-fuzz-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        folder() = pattern;
        std::atexit(removeFolder);
    }
    return folder();
}

inline std::string writeFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = (makeFolder() / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

} // namespace fuzz
