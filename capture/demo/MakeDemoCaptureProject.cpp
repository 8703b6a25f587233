// make_demo_capture_project: the installation step of `./run capture`. Writes the demonstration
// capture project database unless it exists already.
//   make_demo_capture_project [--replace] DATABASE
// The project template is taken from the program's own folder.
#include "capture/demo/DemoCaptureProject.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path programFolder() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

} // namespace

int main(int argc, char** argv) {
    fs::path database;
    bool replace = false;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--replace")
            replace = true;
        else if (!arg.empty() && arg[0] != '-' && database.empty())
            database = arg;
        else
            usage = true;
    }
    if (usage || database.empty()) {
        std::cerr << "Usage: make_demo_capture_project [--replace] DATABASE\n";
        return 2;
    }
    try {
        if (fs::exists(database) && !replace)
            return 0;
        if (database.has_parent_path())
            fs::create_directories(database.parent_path());
        capture::demo::WriteDemoCaptureProject(database, programFolder() / "VezoTemplate.mdb");
        std::cout << "Wrote the demonstration capture project " << database.string() << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "make_demo_capture_project: " << e.what() << "\n";
        return 1;
    }
}
