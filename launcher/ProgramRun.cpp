/*
 * Spawns the program with the launcher's own environment and blocks until that child has ended.
 */
#include "launcher/ProgramRun.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace launcher {

int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> texts{program.string()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers are taken once texts is complete, because a growing vector could move its
    // strings and leave them dangling.
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    if (const int rc =
            posix_spawn(&child, texts.front().c_str(), nullptr, nullptr, argv.data(), environ);
        rc != 0)
        throw std::system_error(rc, std::generic_category(), "Starting " + texts.front());
    int status = 0;
    // A signal handled by the launcher can interrupt the wait (EINTR); the wait is then taken up
    // again.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "Waiting for " + texts.front());
    }
    // A child killed by signal 9 gives 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace launcher
