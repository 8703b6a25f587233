// make_demo_project: the installation step of ./run. Writes the instrument configuration key the
// analysis program needs and, unless it exists already, the demonstration project database.
//   make_demo_project [--replace] [--seed N] DATABASE
// The reduction server and the serialization library must be registered; the project template
// is taken from the program's own folder.
#include "analysis/demo/DemoDatabase.h"
#include "analysis/demo/InstallConfiguration.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Options {
    fs::path database;
    bool replace = false;
    uint32_t seed = analysis::demo::DefaultSeed;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--replace")
            options.replace = true;
        else if (arg == "--seed" && i + 1 < argc)
            options.seed = static_cast<uint32_t>(std::stoul(argv[++i]));
        else if (!arg.empty() && arg[0] != '-' && options.database.empty())
            options.database = arg;
        else
            return std::nullopt;
    }
    if (options.database.empty())
        return std::nullopt;
    return options;
}

fs::path programFolder() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

} // namespace

int main(int argc, char** argv) {
    std::optional<Options> options;
    try {
        options = parse(argc, argv);
    } catch (const std::exception&) { // a seed that is no number
    }
    if (!options) {
        std::cerr << "Usage: make_demo_project [--replace] [--seed N] DATABASE\n";
        return 2;
    }
    try {
        if (analysis::demo::InstallConfiguration())
            std::cout << "Created the registry key HKEY_LOCAL_MACHINE\\"
                      << analysis::demo::DetectorKey << "\n";
        if (fs::exists(options->database) && !options->replace)
            return 0;
        if (options->database.has_parent_path())
            fs::create_directories(options->database.parent_path());
        analysis::demo::WriteDemoDatabase(options->database, programFolder() / "VezoTemplate.mdb",
                                          options->seed);
        std::cout << "Wrote the demonstration project database " << options->database.string()
                  << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "make_demo_project: " << e.what() << "\n";
        return 1;
    }
}
