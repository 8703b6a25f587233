// What an independent reader (openpyxl under /usr/bin/python3, read_workbook.py beside this file)
// finds in an .xlsx file, one fact a line ("value Sheet2!A1 = C1s", "name Spectrum1_BE = ...").
#pragma once

#include "platform/testsupport/ReaderLines.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace exceltest {

inline bool CanReadWorkbooks() {
    return testsupport::PythonHasModule("openpyxl");
}

// The reader's lines; none when openpyxl is missing.
inline std::optional<std::set<std::string>> WorkbookFacts(const std::filesystem::path& file) {
    const auto lines = testsupport::ReaderLines(
        testsupport::ReaderScript("platform/excel/tests/read_workbook.py"), file);
    if (!lines) {
        return std::nullopt;
    }
    return std::set<std::string>(lines->begin(), lines->end());
}

} // namespace exceltest
