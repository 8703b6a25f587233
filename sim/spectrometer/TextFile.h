// The line format that the simulator's instrument and sample files share: one entry per line,
// words separated by white space, "#" starting a comment. Every error names the file and line.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace simspec {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TextLine {
    int number = 0;
    std::vector<std::string> words;
};

// The non-empty lines of the file, comments removed. Throws FileError when it cannot be read.
std::vector<TextLine> readTextLines(const std::filesystem::path& path);

// A number of a line; throws FileError "<file>:<line>: <what> is not a number: '<word>'".
double parseNumber(const std::filesystem::path& path, const TextLine& line, const std::string& word,
                   const std::string& what);

[[noreturn]] void fail(const std::filesystem::path& path, const TextLine& line,
                       const std::string& message);

} // namespace simspec
