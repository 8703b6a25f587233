// veltro-sim-spectrometer: the detector and supply electronics of the spectrometer behind its USB
// endpoints, as a program of its own. The host reaches it through the configuration value
// "sim:<socket>" (README.md).
#include "sim/spectrometer/Electronics.h"
#include "sim/spectrometer/Server.h"
#include "sim/spectrometer/TextFile.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <tclap/CmdLine.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The data files installed beside the program.
fs::path dataFolder() {
    // The link names the running binary itself, so the data files are found whatever the working
    // directory is. Only when the link cannot be read does the working directory take its place.
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return (error ? fs::current_path() : program.parent_path()) / "sim-spectrometer";
}

// $XDG_RUNTIME_DIR/veltro/spectrometer.sock, else a folder of the user's own under /tmp.
fs::path defaultSocket() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty variable counts as unset; taken as it is, it would give a path relative to the
    // working directory. The user id in the fallback name keeps the folders of different users
    // apart in the shared /tmp.
    const fs::path folder = runtime && *runtime
                                ? fs::path(runtime) / "veltro"
                                : fs::path("/tmp") / ("veltro-" + std::to_string(::geteuid()));
    return folder / "spectrometer.sock";
}

// Creates the socket's folder (mode 0700) when it is missing; a folder that exists must be the
// user's own and not writable by others.
bool prepareFolder(const fs::path& folder) {
    // mkdir makes the last folder of the path only, so a missing parent fails here. EEXIST is let
    // through because the checks below judge what is already there.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        std::cerr << "veltro-sim-spectrometer: cannot create " << folder.string() << "\n";
        return false;
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link fails S_ISDIR even when it leads to a good
    // folder. Only the write bits of group and others count: mode 0755 passes, 0775 is refused.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH))) {
        std::cerr << "veltro-sim-spectrometer: " << folder.string()
                  << " is not a folder of this user's alone\n";
        return false;
    }
    return true;
}

} // namespace

// Sets the electronics up completely before it hands them to runServer, whose result becomes the
// exit status. An unknown fault, a time scale of zero or a faulty data file gives 2, a socket
// folder that cannot be used gives 1.
int main(int argc, char** argv) {
    try {
        // Each argument below registers itself with cmd in its constructor, so all of them must be
        // declared before parse. Their defaults are worked out at that point too, whether or not
        // the option is given.
        TCLAP::CmdLine cmd("The spectrometer's detector and supply electronics, simulated behind "
                           "their USB endpoints. Point the host at it with the configuration "
                           "value sim:<socket>; type 'fault KIND[@READ]', 'clear', 'reads', "
                           "'unplug', 'plug' or 'quit' on standard input.",
                           ' ', "1.0");
        TCLAP::ValueArg<std::string> socket("s", "socket",
                                            "socket to listen on (default "
                                            "$XDG_RUNTIME_DIR/veltro/spectrometer.sock)",
                                            false, defaultSocket().string(), "path", cmd);
        TCLAP::ValueArg<std::string> instrument(
            "i", "instrument", "file of the true instrument constants", false,
            (dataFolder() / "instrument.txt").string(), "file", cmd);
        TCLAP::ValueArg<std::string> sample("S", "sample", "file of the sample's lines", false,
                                            (dataFolder() / "gold-foil.txt").string(), "file", cmd);
        TCLAP::ValueArg<uint64_t> seed("r", "seed", "seed of the counting noise", false, 1,
                                       "number", cmd);
        TCLAP::ValueArg<double> timeScale(
            "t", "time-scale", "instrument time runs this many times faster than real time", false,
            1, "factor", cmd);
        TCLAP::MultiArg<std::string> faults(
            "f", "fault",
            "a fault for every detector read, or with @N for read N only: wrong-tag, "
            "short-packet, stalled-response, sample-pipe-error, wrong-length, unplugged, "
            "supply-failure (repeatable)",
            false, "kind[@read]", cmd);
        TCLAP::SwitchArg noInput("n", "no-input", "read no commands from standard input", cmd);
        TCLAP::SwitchArg verbose("v", "verbose", "a line on standard error per command", cmd);
        cmd.parse(argc, argv);

        // Written as a negated comparison so that NaN, which compares false with everything, is
        // refused along with zero and negative values.
        if (!(timeScale.getValue() > 0)) {
            std::cerr << "veltro-sim-spectrometer: the time scale must be positive\n";
            return 2;
        }
        // Both files are loaded before the socket's folder is touched, so a bad file ends the
        // program without leaving a new folder behind.
        simspec::Electronics electronics(simspec::loadInstrument(instrument.getValue()),
                                         simspec::loadSample(sample.getValue()), seed.getValue());
        for (const std::string& text : faults.getValue()) {
            const auto rule = simspec::parseFault(text);
            if (!rule) {
                std::cerr << "veltro-sim-spectrometer: unknown fault '" << text << "'\n";
                return 2;
            }
            electronics.addFault(*rule);
        }
        simspec::ServerOptions options;
        // A bare name such as "x.sock" has an empty parent path, which mkdir could not create;
        // made absolute, its parent is the working directory.
        options.socketPath = fs::absolute(socket.getValue());
        options.timeScale = timeScale.getValue();
        options.readCommands = !noInput.getValue();
        options.verbose = verbose.getValue();
        if (!prepareFolder(options.socketPath.parent_path()))
            return 1;
        return simspec::runServer(electronics, options);
    } catch (const TCLAP::ArgException& e) {
        std::cerr << "veltro-sim-spectrometer: " << e.error() << " (" << e.argId() << ")\n";
        return 2;
    } catch (const simspec::FileError& e) {
        std::cerr << "veltro-sim-spectrometer: " << e.what() << "\n";
        return 2;
    }
}
