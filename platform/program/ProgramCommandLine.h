// The command line of a program with windows: the line that a bad one gives, and the project
// database it may name. Inline, compiled into each program rather than into a library, so that the
// parser's statics live once in a process.
#pragma once

#include "platform/program/ProgramStart.h"

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <tclap/CmdLine.h>

namespace program {

// Runs the program called name. read() reads the command line; a TCLAP::ArgException from it ends
// the program with code 2 and "<name>: <error> (<argument>); see --help" on standard error. Then
// runWindowedApplication runs run().
inline int runWindowed(int& argc, char** argv, const char* name, const std::function<void()>& read,
                       const std::function<int()>& run) {
    try {
        read();
    } catch (const TCLAP::ArgException& e) {
        std::cerr << name << ": " << e.error() << " (" << e.argId() << "); see --help\n";
        return 2;
    }
    return runWindowedApplication(argc, argv, name, run);
}

// The project database a command line names, optionally: its words joined by single blanks, so
// that a name with blanks may stand unquoted; the empty text for none. about is the --help text.
// Throws TCLAP::ArgException.
inline std::string projectArgument(int argc, char** argv, const std::string& about) {
    TCLAP::CmdLine cmd(about, ' ', "1.0");
    TCLAP::UnlabeledMultiArg<std::string> words(
        "project", "the project database to open; its words are taken whole", false, "file", cmd);
    cmd.parse(argc, argv);
    std::string project;
    for (const std::string& word : words.getValue())
        project += (project.empty() ? "" : " ") + word;
    return project;
}

// The main of a program that opens a project database: gets the program folder (the
// executable's) and the database its command line names, gives the exit code.
using ProjectRun =
    std::function<int(const std::filesystem::path& folder, const std::string& project)>;

// runWindowed for a program that opens the project database its command line names
// (projectArgument).
inline int runProjectProgram(int& argc, char** argv, const char* name, const std::string& about,
                             const ProjectRun& run) {
    std::string project;
    return runWindowed(
        argc, argv, name, [&] { project = projectArgument(argc, argv, about); },
        [&] { return run(executableFolder(), project); });
}

} // namespace program
