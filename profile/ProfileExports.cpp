#include "profile/ProfileExports.h"

#include "common/Exception.h"
#include "profile/ServerCalls.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace profile {

namespace {

// Closes a handle other than -1 when it goes.
struct CloseMe {
    int fd = -1;
    ~CloseMe() {
        if (fd != -1)
            ::close(fd);
    }
};

} // namespace

std::string ExportFileName(const std::string& folder, const std::string& base, int32_t cycle,
                           const std::string& extension) {
    char number[16];
    std::snprintf(number, sizeof(number), "%2d", cycle);
    return folder + char(std::filesystem::path::preferred_separator) + base + "_cycle" + number +
           "." + extension;
}

void ExportData(ISpectrumDataset* spectrum, const std::string& path) {
    CloseMe file;
    file.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file.fd == -1)
        throw Exception("ExportData: Unable to create output file " + path);
    const LONG npts = read(spectrum, &ISpectrumDataset::get_Npts);
    for (LONG i = 0; i < npts; ++i) {
        double be = 0;
        LONG counts = 0;
        com::check(spectrum->BEofIndex(i, &be));
        com::check(spectrum->get_DPoint(i, &counts));
        char line[64];
        const int n =
            std::snprintf(line, sizeof(line), "%.2lf\t%d\n", be, static_cast<int>(counts));
        if (::write(file.fd, line, static_cast<size_t>(n)) != n)
            throw Exception("ExportData: Error writing to output file " + path);
    }
}

} // namespace profile
