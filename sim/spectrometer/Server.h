// The simulator's socket side: it listens on a Unix stream socket (mode 0600, peers of other
// users refused), turns each client's command frames into the electronics' answers, sends the
// answers when their instrument time has come (divided by the time scale), honours the resets of
// pipes, and takes a user's commands on standard input.
#pragma once

#include "sim/spectrometer/Electronics.h"

#include <filesystem>

namespace simspec {

struct ServerOptions {
    std::filesystem::path socketPath;
    double timeScale = 1;     // instrument milliseconds per real millisecond
    bool readCommands = true; // standard input carries commands
    bool verbose = false;     // a line on standard error per command
};

// Runs until a signal (SIGTERM, SIGINT, SIGHUP) or the command "quit"; the exit status.
int runServer(Electronics& electronics, const ServerOptions& options);

} // namespace simspec
