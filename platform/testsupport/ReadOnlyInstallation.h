// An installation of the suite as a workstation has it, for the tests that run the shipped
// programs: the program folder a copy of the build's, with the workgroup file the serializer looks
// for in the folder above it, which the programs' user cannot write (no file or folder of the
// installation has any write permission), and that user's own surroundings in a
// temporary folder: home, data, configuration, cache and runtime folders, named objects, the
// registry store (in the data folder, where the programs find it). When the test runs as root the
// programs run as the unprivileged user "nobody"; otherwise as the test's own user, who cannot
// write the folder either. A listing of the installation with sizes, modes and times of change
// tells whether anything appeared or changed there; and since a write that fails on a folder
// nobody may write leaves nothing to list, every program the installation runs carries the write
// watch (driver/WriteWatch.cpp), which notes each attempt to change what lies in the
// installation, failed or not.
#pragma once

#include "platform/testsupport/TestSupport.h"

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testsupport {

class ReadOnlyInstallation {
public:
    ReadOnlyInstallation();
    ReadOnlyInstallation(const ReadOnlyInstallation&) = delete;
    ReadOnlyInstallation& operator=(const ReadOnlyInstallation&) = delete;
    ~ReadOnlyInstallation();

    const std::filesystem::path& programFolder() const { return m_programFolder; }
    // The folder the program folder lies in, as installed (its workgroup file).
    const std::filesystem::path& installationFolder() const { return m_installation; }
    // The user's home, and the suite's folder in the user's data folder (made, the user's own).
    const std::filesystem::path& home() const { return m_home; }
    std::filesystem::path userDataFolder() const;
    // A folder of the test's own that the user may read and write (the simulators' sockets).
    const std::filesystem::path& shared() const { return m_shared; }

    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }
    // Whether the programs run as another user than the test's.
    bool unprivileged() const;

    // Every entry below the installation folder, one a line: its path, kind, size, mode and time of
    // change (to the nanosecond), sorted.
    std::vector<std::string> listing() const;

    // Every attempt the programs made to change what lies in the installation, one a line (the
    // call, the path, flags or mode, the result).
    std::vector<std::string> changesAttempted() const;

    // The environment of the user's programs ("NAME=value"): the folders above, the display and
    // platform the test has, the network kept to loopback, the sanitizers' options, the write
    // watch preloaded.
    std::vector<std::string> environment() const;

    // Runs the program with the arguments to its end as the user, its output read back; killed
    // when it has not ended within the seconds.
    struct End {
        int code = -1; // -1 when it did not exit by itself
        std::string output;
    };
    End run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            int seconds = 120) const;

    // Registers the in-process servers of the program folder as the set-up does (regsvr -s on
    // each of its libMirl*.so and libVeltro*.so); throws naming a module that fails.
    void registerServers() const;

    // Starts the program as the user (fork and exec) with the arguments and the environment, and
    // extra variables (one of a name already set replaces it); each pair of descriptors (the
    // test's, the child's) is handed over, and the child's standard output and error go to the
    // file. The child leads a process group of its own and is killed when the test's thread ends.
    // The process id.
    pid_t start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& variables,
                const std::vector<std::pair<int, int>>& descriptors,
                const std::filesystem::path& output) const;

    // Gives a file or folder (and what is below it) to the user.
    void giveToUser(const std::filesystem::path& path) const;

private:
    std::filesystem::path watchLog() const;

    TempDir m_root;
    std::filesystem::path m_installation;
    std::filesystem::path m_programFolder;
    std::filesystem::path m_home;
    std::filesystem::path m_shared;
    uid_t m_uid;
    gid_t m_gid;
};

// The write watch's library and the window driver's, beside the tests.
std::filesystem::path writeWatchLibrary();
std::filesystem::path windowDriverLibrary();

} // namespace testsupport
