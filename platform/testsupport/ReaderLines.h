// What an independent reader script (run by /usr/bin/python3) prints about a file, one fact a
// line; such scripts exit with 3 when the module they read with is missing.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace testsupport {

// A reader script of the source tree, by its path from the tree's root. The root is the build's,
// not the compiler's file name, which a compiler cache may have made relative.
inline std::filesystem::path ReaderScript(const std::filesystem::path& fromRoot) {
    return std::filesystem::path(VELTRO_SOURCE_ROOT) / fromRoot;
}

inline bool PythonHasModule(const std::string& module) {
    return std::system(("/usr/bin/python3 -c 'import " + module + "' >/dev/null 2>&1").c_str()) ==
           0;
}

// The script's lines in their order; none when it cannot run or its module is missing.
inline std::optional<std::vector<std::string>> ReaderLines(const std::filesystem::path& script,
                                                           const std::filesystem::path& file) {
    const std::string command =
        "/usr/bin/python3 '" + script.string() + "' '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    const int status = pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        return std::nullopt;
    }
    EXPECT_EQ(status, 0) << command;
    return lines;
}

} // namespace testsupport
