#include "dosimport/RegionFolders.h"

#include "platform/com/CaseInsensitive.h"

namespace dosimport {

std::string FilePattern(bool hideIndividualRegions) {
    return hideIndividualRegions ? "*.MRS;*.Mrs;*.mrs;*.DPR"
                                 : "*.MRS;*.Mrs;*.mrs;*.REG;*.Reg;*.reg;*.DPR";
}

bool IsRegionFolder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error)
        return false;
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error)
            return false;
        if (entries->is_directory(error) || error)
            return false;
        if (!com::equalsNoCase(entries->path().extension().string(), ".reg"))
            return false;
    }
    return !error;
}

} // namespace dosimport
