// What an independent reader (openpyxl under /usr/bin/python3, read_workbook.py beside this file)
// finds in an .xlsx file, one fact a line ("value Sheet2!A1 = C1s", "name Spectrum1_BE = ...").
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <sys/wait.h>

namespace exceltest {

inline bool CanReadWorkbooks() {
    return std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0;
}

// The reader's lines; none when openpyxl is missing.
inline std::optional<std::set<std::string>> WorkbookFacts(const std::filesystem::path& file) {
    const auto reader = std::filesystem::path(__FILE__).parent_path() / "read_workbook.py";
    const std::string command =
        "/usr/bin/python3 '" + reader.string() + "' '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return std::nullopt;
    }
    std::set<std::string> lines;
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c == '\n') {
            lines.insert(line);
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

} // namespace exceltest
