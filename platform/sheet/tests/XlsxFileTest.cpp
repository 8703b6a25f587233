// The Excel workbook written through libxlsxwriter, read back by an independent reader (openpyxl
// under /usr/bin/python3): sheet names, values, formulas with their results, number formats,
// fonts, fills, locking, protection, widths, hidden columns and names.
#include "platform/sheet/F1Book.h"
#include "platform/sheet/tests/SampleBook.h"
#include "platform/testsupport/ReaderLines.h"
#include "platform/testsupport/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

using namespace sheet;

namespace {

const std::filesystem::path Reader = testsupport::ReaderScript("platform/sheet/tests/read_xlsx.py");

// The reader's lines, or nothing when openpyxl is missing.
std::optional<std::set<std::string>> readBack(const std::filesystem::path& file) {
    const auto lines = testsupport::ReaderLines(Reader, file);
    if (!lines) {
        return std::nullopt;
    }
    return std::set<std::string>(lines->begin(), lines->end());
}

bool canRead() {
    return testsupport::PythonHasModule("openpyxl");
}

TEST(XlsxFile, IndependentReaderFindsWhatWasWritten) {
    if (!canRead()) {
        GTEST_SKIP() << "/usr/bin/python3 cannot import openpyxl";
    }
    testsupport::TempDir dir;
    F1Book book;
    sheettest::FillSample(book);
    const auto path = dir / "Comptable.xlsx";
    book.WriteEx(path.string(), FileType::Excel);
    const auto lines = readBack(path);
    ASSERT_TRUE(lines);
    const char* expected[] = {
        "sheets = Areas,Peaks,Composition",
        "active = Areas",
        "value Areas!A1 = 'Index'",
        "value Areas!C1 = 'Say \"hi\"\\nthen\\tgo \\\\'",
        "value Areas!H2 = 1234.5",
        "value Areas!H3 = 0.3",
        "formula Areas!I2 = =100*H2/SUM($H$2:$H$3)",
        "value Areas!I2 = 99.97570457",
        "formula Areas!I3 = =H3/0",
        "value Areas!I3 = '#DIV/0!'",
        "format Areas!H2 = ##########",
        "format Areas!I2 = 0.00",
        "font Areas!A1 = Courier 9 bold",
        "font Areas!H2 = Arial 10",
        "fontcolor Areas!H2 = FFFF0000",
        "fill Areas!A1 = FFFFFF00",
        "border Areas!A1 = thin thin thin thin",
        "border Areas!C1 = thin thin thin thin",
        "locked Areas!B2 = 0",
        "locked Areas!H2 = 1",
        "width Areas!H = 12.71",
        "hidden Areas!B = 1",
        "hidden Areas!H = 0",
        "protected Areas = 1",
        "protected Peaks = 0",
        "formula Peaks!A2 = =SUM(Areas)&\" total\"",
        "value Peaks!A2 = '1234.8 total'",
        "width Peaks!A = 20.71",
        "name Areas = 'Areas'!$H$1:$H$3",
        "name Comp1 = 'Peaks'!$A$1",
    };
    for (const char* line : expected) {
        EXPECT_TRUE(lines->contains(line)) << line;
    }
}

TEST(XlsxFile, TextExcelCannotHoldFailsAndLeavesNoFile) {
    testsupport::TempDir dir;
    F1Book book;
    book.SetNumberRC(1, 1, 1);
    const auto path = dir / "out.xlsx";
    book.SetTextRC(1, 2, std::string(40000, 'x')); // longer than an Excel cell holds
    EXPECT_THROW(book.WriteEx(path.string(), FileType::Excel), SheetError);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

} // namespace
