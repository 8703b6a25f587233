#include "platform/sheet/BookFile.h"

#include "platform/sheet/AtomicFile.h"
#include "platform/text/Quoted.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace sheet {

namespace {

const char* const Magic = "VeltroWorkbook 1";

using text::Quoted;

std::string number(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return {buffer, result.ptr};
}

std::string cellRecord(const CellKey& key, const Cell& cell) {
    std::string line = "cell " + std::to_string(key.first) + " " + std::to_string(key.second) + " ";
    if (cell.formula) {
        line += "f " + Quoted(cell.formula->Text());
    } else if (const auto* d = std::get_if<double>(&cell.constant)) {
        line += "n " + number(*d);
    } else if (const auto* t = std::get_if<std::string>(&cell.constant)) {
        line += "t " + Quoted(*t);
    } else {
        line += "e";
    }
    const CellFormat& f = cell.format;
    const auto flag = [](bool b) { return b ? " 1" : " 0"; };
    line += " " + Quoted(f.numberFormat) + " " + Quoted(f.font.name) + " " + number(f.font.size) +
            flag(f.font.bold) + flag(f.font.italic) + flag(f.font.underline) +
            flag(f.font.strikeout) + " " + std::to_string(f.font.color) + flag(f.font.outline) +
            flag(f.font.shadow) + " " + std::to_string(f.fill.pattern) + " " +
            std::to_string(f.fill.foreground) + " " + std::to_string(f.fill.background) +
            flag(f.locked) + flag(f.hidden);
    const Borders& b = f.borders;
    if (b.Any()) {
        line += " " + std::to_string(b.left) + " " + std::to_string(b.right) + " " +
                std::to_string(b.top) + " " + std::to_string(b.bottom) + " " +
                std::to_string(b.color);
    }
    return line;
}

void writeSheet(std::ostream& out, const Worksheet& s) {
    const Area& a = s.selection;
    out << "sheet " << Quoted(s.name) << ' ' << s.maxRow << ' ' << s.maxCol << ' '
        << (s.protection ? 1 : 0) << ' ' << s.row << ' ' << s.col << ' ' << a.r1 << ' ' << a.c1
        << ' ' << a.r2 << ' ' << a.c2 << '\n';
    for (const auto& [col, width] : s.colWidths) {
        out << "width " << col << ' ' << width << '\n';
    }
    for (const int col : s.hiddenCols) {
        out << "hidden " << col << '\n';
    }
    for (const auto& [col, text] : s.colTexts) {
        out << "heading " << col << ' ' << Quoted(text) << '\n';
    }
    for (const auto& [key, cell] : s.cells) {
        out << cellRecord(key, cell) << '\n';
    }
}

// The fields of one line; quoted fields are unescaped.
class Fields {
public:
    Fields(const std::string& line, int lineNo) : m_lineNo(lineNo) { split(line); }

    size_t Count() const { return m_fields.size(); }
    const std::string& Word(size_t i) const { return at(i).text; }

    std::string Text(size_t i) const {
        if (!at(i).quoted) {
            fail("a quoted text expected");
        }
        return at(i).text;
    }

    long long Integer(size_t i, long long low, long long high) const {
        const std::string& text = Word(i);
        long long value = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (at(i).quoted || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
            value < low || value > high) {
            fail("\"" + text + "\" is no whole number from " + std::to_string(low) + " to " +
                 std::to_string(high));
        }
        return value;
    }

    int Int(size_t i, int low, int high) const { return static_cast<int>(Integer(i, low, high)); }
    bool Flag(size_t i) const { return Integer(i, 0, 1) == 1; }

    double Number(size_t i) const {
        const std::string& text = Word(i);
        double value = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (at(i).quoted || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
            !std::isfinite(value)) {
            fail("\"" + text + "\" is no number");
        }
        return value;
    }

    void Expect(size_t count) const {
        if (m_fields.size() != count) {
            fail(std::to_string(count) + " fields expected");
        }
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw SheetError("The workbook file is damaged at line " + std::to_string(m_lineNo) + ": " +
                         what + ".");
    }

private:
    struct Field {
        std::string text;
        bool quoted = false;
    };

    const Field& at(size_t i) const {
        if (i >= m_fields.size()) {
            fail("the line ends early");
        }
        return m_fields[i];
    }

    void split(const std::string& line) {
        for (size_t i = 0; i < line.size();) {
            if (line[i] == ' ') {
                ++i;
                continue;
            }
            Field field;
            if (line[i] != '"') {
                const size_t end = std::min(line.find(' ', i), line.size());
                field.text = line.substr(i, end - i);
                i = end;
            } else {
                field.quoted = true;
                for (++i;; ++i) {
                    if (i >= line.size()) {
                        fail("a text is not closed");
                    }
                    if (line[i] == '"') {
                        ++i;
                        break;
                    }
                    if (line[i] == '\\') {
                        field.text += unescape(i + 1 < line.size() ? line[++i] : '\0');
                    } else {
                        field.text += line[i];
                    }
                }
                if (i < line.size() && line[i] != ' ') {
                    fail("a blank must follow a text");
                }
            }
            m_fields.push_back(std::move(field));
        }
    }

    char unescape(char c) const {
        switch (c) {
        case '"':
        case '\\':
            return c;
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            fail("an unknown escape");
        }
    }

    int m_lineNo;
    std::vector<Field> m_fields;
};

void readSheet(const Fields& f, Workbook& book) {
    f.Expect(11);
    Worksheet s;
    s.name = f.Text(1);
    s.maxRow = f.Int(2, 1, MaxSheetRows);
    s.maxCol = f.Int(3, 1, DefaultMaxCol);
    s.protection = f.Flag(4);
    s.row = f.Int(5, 1, s.maxRow);
    s.col = f.Int(6, 1, s.maxCol);
    s.selection = {f.Int(7, 1, s.maxRow), f.Int(8, 1, s.maxCol), f.Int(9, 1, s.maxRow),
                   f.Int(10, 1, s.maxCol)};
    const Area& a = s.selection;
    if (a.r1 > a.r2 || a.c1 > a.c2 || !a.Contains(s.row, s.col)) {
        f.fail("the selection does not hold the active cell");
    }
    if (s.name.empty() || s.name.size() > 31 ||
        s.name.find_first_of("[]:*?/\\") != std::string::npos) {
        f.fail("\"" + s.name + "\" is no valid sheet name");
    }
    for (const Worksheet& other : book.sheets) {
        if (NameKey(other.name) == NameKey(s.name)) {
            f.fail("two sheets are named \"" + s.name + "\"");
        }
    }
    book.sheets.push_back(std::move(s));
}

void readCell(const Fields& f, Worksheet& s) {
    const int row = f.Int(1, 1, s.maxRow);
    const int col = f.Int(2, 1, s.maxCol);
    Cell cell;
    const std::string& kind = f.Word(3);
    size_t next = 5;
    if (kind == "n") {
        cell.constant = f.Number(4);
    } else if (kind == "t") {
        cell.constant = f.Text(4);
    } else if (kind == "f") {
        try {
            cell.formula = Formula::Parse(f.Text(4));
        } catch (const SheetError& error) {
            f.fail(error.what());
        }
    } else if (kind == "e") {
        next = 4;
    } else {
        f.fail("\"" + kind + "\" is no kind of cell");
    }
    const bool withBorders = f.Count() == next + 20; // the border fields are written when set
    if (!withBorders) {
        f.Expect(next + 15);
    }
    CellFormat& format = cell.format;
    format.numberFormat = f.Text(next);
    format.font.name = f.Text(next + 1);
    format.font.size = f.Number(next + 2);
    format.font.bold = f.Flag(next + 3);
    format.font.italic = f.Flag(next + 4);
    format.font.underline = f.Flag(next + 5);
    format.font.strikeout = f.Flag(next + 6);
    format.font.color = static_cast<uint32_t>(f.Integer(next + 7, 0, 0xFFFFFF));
    format.font.outline = f.Flag(next + 8);
    format.font.shadow = f.Flag(next + 9);
    format.fill.pattern = f.Int(next + 10, 0, 18);
    format.fill.foreground = static_cast<uint32_t>(f.Integer(next + 11, 0, 0xFFFFFF));
    format.fill.background = static_cast<uint32_t>(f.Integer(next + 12, 0, 0xFFFFFF));
    format.locked = f.Flag(next + 13);
    format.hidden = f.Flag(next + 14);
    if (withBorders) {
        Borders& b = format.borders;
        b.left = f.Int(next + 15, 0, 13);
        b.right = f.Int(next + 16, 0, 13);
        b.top = f.Int(next + 17, 0, 13);
        b.bottom = f.Int(next + 18, 0, 13);
        b.color = static_cast<uint32_t>(f.Integer(next + 19, 0, 0xFFFFFF));
    }
    if (format.font.name.empty() || format.font.size <= 0 || format.font.size > 409) {
        f.fail("the font needs a name and a size between 0 and 409 points");
    }
    if (!s.cells.emplace(CellKey{row, col}, std::move(cell)).second) {
        f.fail("the cell is written twice");
    }
}

void readRecord(const Fields& f, Workbook& book, bool& haveCurrent) {
    const std::string& kind = f.Word(0);
    if (kind == "sheet") {
        readSheet(f, book);
        return;
    }
    if (kind == "name") {
        f.Expect(4);
        DefinedName name{f.Text(1), f.Text(3), f.Int(2, 1, static_cast<int>(book.sheets.size()))};
        try {
            Formula::Parse(name.text);
        } catch (const SheetError& error) {
            f.fail(error.what());
        }
        if (!book.names.emplace(NameKey(name.name), name).second) {
            f.fail("the name \"" + name.name + "\" is written twice");
        }
        return;
    }
    if (kind == "current") {
        f.Expect(2);
        book.current = f.Int(1, 1, static_cast<int>(book.sheets.size()));
        haveCurrent = true;
        return;
    }
    if (book.sheets.empty()) {
        f.fail("a \"" + kind + "\" record before the first sheet");
    }
    Worksheet& s = book.sheets.back();
    if (kind == "cell") {
        readCell(f, s);
    } else if (kind == "width") {
        f.Expect(3);
        s.colWidths[f.Int(1, 1, s.maxCol)] = f.Int(2, 0, 65535);
    } else if (kind == "hidden") {
        f.Expect(2);
        s.hiddenCols.insert(f.Int(1, 1, s.maxCol));
    } else if (kind == "heading") {
        f.Expect(3);
        s.colTexts[f.Int(1, 1, s.maxCol)] = f.Text(2);
    } else {
        f.fail("\"" + kind + "\" is no record");
    }
}

} // namespace

void WriteBookFile(const Workbook& book, const std::string& path) {
    std::ostringstream out;
    out << Magic << '\n';
    for (const Worksheet& s : book.sheets) {
        writeSheet(out, s);
    }
    for (const auto& [key, name] : book.names) {
        out << "name " << Quoted(name.name) << ' ' << name.sheet << ' ' << Quoted(name.text)
            << '\n';
    }
    out << "current " << book.current << "\nend\n";
    WriteFileAtomically(path, [&](const std::string& temporary) {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << out.str();
        file.close();
        if (!file) {
            throw SheetError("The workbook file \"" + path + "\" cannot be written.");
        }
    });
}

Workbook ReadBookFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw SheetError("The workbook file \"" + path + "\" cannot be opened.");
    }
    std::string line;
    if (!std::getline(file, line) || line != Magic) {
        throw SheetError("\"" + path + "\" is no workbook file.");
    }
    Workbook book;
    bool haveCurrent = false;
    bool ended = false;
    for (int lineNo = 2; std::getline(file, line); ++lineNo) {
        const Fields fields(line, lineNo);
        if (ended) {
            fields.fail("text after the end");
        }
        if (fields.Count() == 1 && fields.Word(0) == "end") {
            ended = true;
            continue;
        }
        if (fields.Count() == 0) {
            fields.fail("an empty line");
        }
        readRecord(fields, book, haveCurrent);
    }
    if (!ended || book.sheets.empty() || !haveCurrent) {
        throw SheetError("The workbook file \"" + path + "\" ends early.");
    }
    return book;
}

} // namespace sheet
