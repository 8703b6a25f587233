// The profile a command line names, and the parser that reads it: the program's is TOpenSpec
// (Cmdlineproc.h), compiled into the program, where the parser's statics live once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace profile {

struct TOpenRequest {
    std::string file;
    bool isRaw = false;
    int32_t IdNumber = 0;
};

// Reads a command line (argv[0] the program): the profile it names, none when it names none or
// cannot be read (the parser says so itself).
using CommandLineParser =
    std::function<std::optional<TOpenRequest>(const std::vector<std::string>&)>;

} // namespace profile
