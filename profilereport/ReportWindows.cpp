#include "profilereport/ReportWindows.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace profilereport {

namespace {

std::shared_ptr<ReportWindows>& windowsSetting() {
    static std::shared_ptr<ReportWindows> windows;
    return windows;
}

FileOpener& openerSetting() {
    static FileOpener opener;
    return opener;
}

} // namespace

void setReportWindows(std::shared_ptr<ReportWindows> windows) {
    windowsSetting() = std::move(windows);
}

std::shared_ptr<ReportWindows> reportWindows() {
    return windowsSetting();
}

std::string OpenWithDesktop(const std::filesystem::path& file) {
    std::string program = "xdg-open";
    std::string path = file.string();
    std::vector<char*> argv{program.data(), path.data(), nullptr};
    pid_t opener = 0;
    if (const int failed =
            posix_spawnp(&opener, "xdg-open", nullptr, nullptr, argv.data(), environ))
        return "xdg-open: " + std::string(std::strerror(failed));
    // It may run as long as the program it starts: reaped in the background.
    std::thread([opener] {
        int status = 0;
        while (waitpid(opener, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

void setFileOpener(FileOpener opener) {
    openerSetting() = std::move(opener);
}

std::string OpenFile(const std::filesystem::path& file) {
    if (const FileOpener& opener = openerSetting())
        return opener(file);
    return OpenWithDesktop(file);
}

} // namespace profilereport
