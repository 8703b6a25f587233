// Feeds arbitrary text to the workbook's formulas and defined names. Each line of the input is
// one entry: ":name=text" defines a name on the sheet that is current then, "'format" gives the
// cells that follow that number format, ">" goes to the next sheet, and any other line is the
// formula of the next cell of column A. Every formula is also moved and written with sheet names;
// then every cell is read, as a value and as the text its format shows. A refused formula, name
// or format is no finding; a crash, a sanitizer report or a hang is.
#include "platform/sheet/F1Book.h"
#include "platform/sheet/Formula.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr int MaxLines = 64;

void enter(sheet::F1Book& book, std::string_view line, int& row, std::string& format) {
    if (!line.empty() && line.front() == ':') {
        const auto equals = line.find('=');
        if (equals != std::string_view::npos)
            book.SetDefinedName(std::string(line.substr(1, equals - 1)),
                                std::string(line.substr(equals + 1)));
        return;
    }
    if (!line.empty() && line.front() == '\'') {
        format = line.substr(1);
        return;
    }
    if (line == ">") {
        book.SetSheet(book.Sheet() % book.NumSheets() + 1);
        return;
    }
    const sheet::Formula parsed = sheet::Formula::Parse(line);
    static_cast<void>(parsed.Moved(3, -2).Text());
    static_cast<void>(parsed.TextOnSheet("It's"));
    book.SetFormulaRC(row, 1, std::string(line));
    book.SetActiveCell(row, 1);
    book.SetNumberFormat(format);
    ++row;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sheet::F1Book book;
    book.SetNumSheets(2);
    // Constants for the formulas to refer to: B1 to B3 and C1 on both sheets.
    for (int s = 1; s <= 2; ++s) {
        book.SetSheet(s);
        book.SetNumberRC(1, 2, 2.5);
        book.SetNumberRC(2, 2, -4);
        book.SetTextRC(3, 2, "12");
        book.SetTextRC(1, 3, "text");
    }
    book.SetSheet(1);
    int rows[2] = {1, 1};
    std::string format;
    size_t begin = 0;
    for (int line = 0; line < MaxLines && begin <= text.size(); ++line) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos)
            end = text.size();
        try {
            enter(book, text.substr(begin, end - begin), rows[book.Sheet() - 1], format);
        } catch (const sheet::SheetError&) {
            // refused: the workbook is as it was
        }
        begin = end + 1;
    }
    for (int s = 1; s <= 2; ++s) {
        book.SetSheet(s);
        for (int r = 1; r < rows[s - 1]; ++r) {
            static_cast<void>(book.ValueRC(r, 1));
            static_cast<void>(book.TextRC(r, 1));
        }
    }
    return 0;
}
