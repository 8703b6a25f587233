// The workbook's own file: a written workbook reads back the same, and damaged files are refused
// whole, leaving the workbook as it was.
#include "platform/sheet/BookFile.h"

#include "platform/sheet/F1Book.h"
#include "platform/sheet/tests/SampleBook.h"
#include "platform/testsupport/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace sheet;

namespace {

// Reads in binary, so that comparing two files compares their exact bytes.
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void save(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // caller reads the file.
    std::ofstream(path, std::ios::binary) << text;
}

// Equal sizes plus every cell of a found in b mean that both hold the same cells. Formulas are
// compared by their text, after checking that both cells have one or neither has.
bool sameCells(const Worksheet& a, const Worksheet& b) {
    if (a.cells.size() != b.cells.size()) {
        return false;
    }
    for (const auto& [key, cell] : a.cells) {
        const auto it = b.cells.find(key);
        if (it == b.cells.end() || it->second.constant != cell.constant ||
            it->second.format != cell.format ||
            it->second.formula.has_value() != cell.formula.has_value() ||
            (cell.formula && cell.formula->Text() != it->second.formula->Text())) {
            return false;
        }
    }
    return true;
}

class BookFileTest : public ::testing::Test {
protected:
    // Each test gets its own fixture, so the sample workbook and the folder start fresh every
    // time.
    BookFileTest() { sheettest::FillSample(book); }

    testsupport::TempDir dir;
    F1Book book;
};

TEST_F(BookFileTest, WrittenWorkbookReadsBackTheSame) {
    const auto path = dir / "book.vwb";
    book.Write(path.string(), FileType::Native);
    F1Book read;
    read.Read(path.string());
    const Workbook& a = book.Data();
    const Workbook& b = read.Data();
    ASSERT_EQ(a.sheets.size(), b.sheets.size());
    for (size_t n = 0; n < a.sheets.size(); ++n) {
        const Worksheet& s = a.sheets[n];
        const Worksheet& t = b.sheets[n];
        EXPECT_EQ(s.name, t.name);
        EXPECT_TRUE(sameCells(s, t)) << s.name;
        EXPECT_EQ(s.colWidths, t.colWidths);
        EXPECT_EQ(s.hiddenCols, t.hiddenCols);
        EXPECT_EQ(s.colTexts, t.colTexts);
        EXPECT_EQ(s.protection, t.protection);
        EXPECT_EQ(std::tie(s.maxRow, s.maxCol, s.row, s.col),
                  std::tie(t.maxRow, t.maxCol, t.row, t.col));
        EXPECT_EQ(s.selection, t.selection);
    }
    EXPECT_EQ(read.Sheet(), book.Sheet());
    EXPECT_EQ(read.DefinedName("Comp1"), "$A$1");
    EXPECT_EQ(read.TextRC(2, 9), "99.98");           // recalculated after reading
    // The sum is 0.30000000000000004 as a double, not 0.3, so a file that kept too few digits
    // would fail here.
    EXPECT_EQ(read.ValueRC(3, 8), Value(0.1 + 0.2)); // the exact double
    read.SetSheet(2);
    EXPECT_EQ(read.TextRC(2, 1), "1234.8 total");
    // And writing it again gives the same file.
    const auto again = dir / "again.vwb";
    // The file records the current sheet, so the switch to sheet 2 above must be undone before the
    // files are compared byte for byte.
    read.SetSheet(1);
    read.Write(again.string(), FileType::Native);
    EXPECT_EQ(contents(again), contents(path));
}

TEST_F(BookFileTest, DamagedFilesAreRefusedAndTheWorkbookKept) {
    const auto path = dir / "book.vwb";
    book.Write(path.string(), FileType::Native);
    const std::string good = contents(path);
    // Finds the line break before the first cell record. The splices below put a bad record in
    // place of that line or ahead of it and keep the rest of the file, so that the bad record is
    // the only damage.
    const size_t cell = good.find("\ncell ");
    // The cases cover cut-off files, a different number in the first line, malformed values and
    // formulas, unknown records, an unclosed string, text after the end, records out of order,
    // sheet names that differ only in case, and positions outside the workbook.
    const std::string damaged[] = {
        "",
        good.substr(0, good.size() / 2),   // truncated
        good.substr(0, good.rfind("end")), // no end
        "VeltroWorkbook 2\n" + good.substr(good.find('\n') + 1),
        good.substr(0, cell) + "\ncell 2 8 n 1..5" + good.substr(good.find('\n', cell + 1)),
        good.substr(0, cell) +
            "\ncell 2 8 f \"1+\" \"\" \"Arial\" 10 0 0 0 0 0 0 0 0 0 16777215 1 0" +
            good.substr(good.find('\n', cell + 1)),
        good.substr(0, cell) + "\ncell 99999 1 e \"\" \"Arial\" 10 0 0 0 0 0 0 0 0 0 16777215 1 0" +
            good.substr(good.find('\n', cell + 1)),
        good.substr(0, cell) + "\nbogus 1" + good.substr(cell),
        good.substr(0, cell) + "\ncell 1 1 t \"open" + good.substr(good.find('\n', cell + 1)),
        good + "more\n",
        "VeltroWorkbook 1\nwidth 1 100\ncurrent 1\nend\n", // a record before any sheet
        "VeltroWorkbook 1\nsheet \"A\" 10 10 0 1 1 1 1 1 1\nsheet \"a\" 10 10 0 1 1 1 1 1 "
        "1\ncurrent 1\nend\n",
        "VeltroWorkbook 1\nsheet \"A\" 10 10 0 5 5 1 1 1 1\ncurrent 1\nend\n", // active cell
                                                                               // outside
        "VeltroWorkbook 1\nsheet \"A\" 10 10 0 1 1 1 1 1 1\ncurrent 2\nend\n",
        // 20 KB of nested parentheses in one formula.
        good.substr(0, cell) + "\ncell 2 8 f \"" + std::string(10000, '(') + "1" +
            std::string(10000, ')') + "\" \"\" \"Arial\" 10 0 0 0 0 0 0 0 0 0 16777215 1 0" +
            good.substr(good.find('\n', cell + 1)),
    };
    // Holds something no damaged file contains: a single sheet with 42 in its first cell. The same
    // target goes through all cases, so anything a failed read left behind would show in the
    // checks that follow it.
    F1Book target;
    target.SetNumberRC(1, 1, 42);
    for (const std::string& text : damaged) {
        // Overwrites the good file, whose text is already in memory.
        save(path, text);
        EXPECT_THROW(target.Read(path.string()), SheetError) << text.substr(0, 200);
        EXPECT_EQ(target.NumSheets(), 1);
        EXPECT_EQ(target.NumberRC(1, 1), 42);
    }
    // A missing file must raise the same exception type as a damaged one.
    EXPECT_THROW(target.Read((dir / "missing.vwb").string()), SheetError);
}

TEST_F(BookFileTest, FailedWriteLeavesTheOldFile) {
    const auto path = dir / "book.vwb";
    // The content need not be a workbook, since only its bytes are compared afterwards.
    save(path, "old");
    // The folders in this path do not exist, so the write cannot create its file.
    EXPECT_THROW(book.Write((dir / "no" / "such" / "folder.vwb").string(), FileType::Native),
                 SheetError);
    EXPECT_EQ(contents(path), "old");
    // The value 7 stands for no valid file type. This time the path is the existing file itself,
    // so the check below shows that the refusal left its bytes alone.
    EXPECT_THROW(book.Write(path.string(), static_cast<FileType>(7)), SheetError);
    EXPECT_EQ(contents(path), "old");
}

} // namespace
