// The profile named on the command line: -f=<project database> (--file), -r=<1 raw, 0 reduced>
// (--isRaw) and -n=<document number> (--IdNumber), all three required, each joined to its value
// by "=". TWindowsCommandLine is the parser's command line with a parse of its own that hands every
// parse error to its caller. Compiled into the program (and the tests), not into a library, so
// that the parser's statics live once in a process.
#pragma once

#include "profile/OpenRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tclap/CmdLine.h>
#include <vector>

namespace profile {

class TWindowsCommandLine : public TCLAP::CmdLine {
public:
    TWindowsCommandLine(const std::string& message, char delimiter, const std::string& version);
    // Throws TCLAP::ArgException for an argument that matches none, a missing required argument
    // ("One or more required arguments missing!") and too many ("Too many arguments!"). The help
    // and version switches write their text to standard output and throw TCLAP::ExitException
    // with code 0.
    void parse(const std::vector<std::string>& argv);
    using TCLAP::CmdLine::parse;
};

class TOpenSpec {
public:
    std::string file;
    bool isRaw = false;
    int32_t IdNumber = 0;

    // True when the arguments (argv[0] the program) named a profile and parsed; a parse error is
    // shown in an error box and gives false; the program name alone gives false.
    bool Parse(const std::vector<std::string>& argv);
    // The text of the error box: the argument ("undefined" for the counting errors), " -- " and
    // the reason.
    static std::string ErrorText(const TCLAP::ArgException& e);
    // The exit code when the arguments hold the parser's help or version switch, whose text is
    // then written to standard output; none otherwise (and for arguments that do not parse).
    static std::optional<int> HelpOrVersion(const std::vector<std::string>& argv);
    // The main window's parser: Parse, and the profile when it named one.
    static std::optional<TOpenRequest> Read(const std::vector<std::string>& argv);
};

} // namespace profile
