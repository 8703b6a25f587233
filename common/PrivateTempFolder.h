// A private temporary folder for one run: created new (mode 0700, a name no one else holds) under
// the system's temporary folder, filled only through this object, and at destruction emptied of
// the files it wrote and removed. Used by the depth-profile import for its per-cycle files.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace common {

class TPrivateTempFolder {
public:
    // Creates the folder "<temp>/<prefix>XXXXXX". Throws std::system_error when the system's
    // temporary folder cannot be found or the folder cannot be created.
    explicit TPrivateTempFolder(std::string_view prefix);
    TPrivateTempFolder(const TPrivateTempFolder&) = delete;
    TPrivateTempFolder& operator=(const TPrivateTempFolder&) = delete;
    // Deletes the files written through WriteFile, then the folder when it is empty.
    ~TPrivateTempFolder();

    const std::filesystem::path& path() const { return m_path; }

    // Creates (or overwrites a file it wrote before) the file `name` in the folder with the given
    // bytes; a link of that name is not followed. False when the name is not a plain file name
    // or the file cannot be written.
    bool WriteFile(const std::string& name, std::string_view bytes);

private:
    std::filesystem::path m_path;
    int m_folder = -1; // descriptor of the folder, so that no name on the way is followed again
    std::set<std::string> m_written;
};

} // namespace common
