#include "platform/sheet/XlsxFile.h"

#include "platform/sheet/AtomicFile.h"

#include <algorithm>
#include <memory>
#include <tuple>
#include <xlsxwriter.h>

namespace sheet {

namespace {

// Excel colours are 0xRRGGBB, the component's 0xBBGGRR.
lxw_color_t excelColor(uint32_t color) {
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

// The component's line styles are the file's (0 none, 1 thin, 2 medium, ... 13).
void setBorders(lxw_format* format, const Borders& b) {
    if (!b.Any()) {
        return;
    }
    format_set_left(format, static_cast<uint8_t>(b.left));
    format_set_right(format, static_cast<uint8_t>(b.right));
    format_set_top(format, static_cast<uint8_t>(b.top));
    format_set_bottom(format, static_cast<uint8_t>(b.bottom));
    const lxw_color_t color = excelColor(b.color);
    format_set_left_color(format, color);
    format_set_right_color(format, color);
    format_set_top_color(format, color);
    format_set_bottom_color(format, color);
}

void check(lxw_error error, const std::string& what) {
    if (error != LXW_NO_ERROR) {
        throw SheetError(what + ": " + lxw_strerror(error) + ".");
    }
}

struct WorkbookCloser {
    void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

// What tells xlsx formats apart.
auto keyOf(const CellFormat& f) {
    return std::make_tuple(f.numberFormat, f.font.name, f.font.size, f.font.bold, f.font.italic,
                           f.font.underline, f.font.strikeout, f.font.color, f.fill.pattern,
                           f.fill.foreground, f.locked, f.hidden, f.borders.left, f.borders.right,
                           f.borders.top, f.borders.bottom, f.borders.color);
}

// One xlsx format per distinct cell format.
class Formats {
public:
    explicit Formats(lxw_workbook* workbook) : m_workbook(workbook) {}

    lxw_format* For(const CellFormat& f) {
        const auto key = keyOf(f);
        if (const auto it = m_formats.find(key); it != m_formats.end()) {
            return it->second;
        }
        lxw_format* format = workbook_add_format(m_workbook);
        if (!f.numberFormat.empty()) {
            format_set_num_format(format, f.numberFormat.c_str());
        }
        format_set_font_name(format, f.font.name.c_str());
        format_set_font_size(format, f.font.size);
        if (f.font.bold) {
            format_set_bold(format);
        }
        if (f.font.italic) {
            format_set_italic(format);
        }
        if (f.font.underline) {
            format_set_underline(format, LXW_UNDERLINE_SINGLE);
        }
        if (f.font.strikeout) {
            format_set_font_strikeout(format);
        }
        if (f.font.color != 0) {
            format_set_font_color(format, excelColor(f.font.color));
        }
        if (f.fill.pattern != 0) {
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_bg_color(format, excelColor(f.fill.foreground));
        }
        setBorders(format, f.borders);
        if (!f.locked) {
            format_set_unlocked(format);
        }
        if (f.hidden) {
            format_set_hidden(format);
        }
        m_formats.emplace(key, format);
        return format;
    }

private:
    lxw_workbook* m_workbook;
    std::map<decltype(keyOf(CellFormat{})), lxw_format*> m_formats;
};

void writeCell(lxw_worksheet* ws, int row, int col, const Cell& cell, const Value& value,
               lxw_format* format) {
    const auto r = static_cast<lxw_row_t>(row - 1);
    const auto c = static_cast<lxw_col_t>(col - 1);
    const std::string where = "Cell " + ColumnLetters(col) + std::to_string(row);
    if (cell.formula) {
        const std::string formula = "=" + cell.formula->Text();
        if (const auto* d = std::get_if<double>(&value)) {
            check(worksheet_write_formula_num(ws, r, c, formula.c_str(), format, *d), where);
        } else {
            const std::string result = ValueText(value);
            check(worksheet_write_formula_str(ws, r, c, formula.c_str(), format, result.c_str()),
                  where);
        }
    } else if (const auto* d = std::get_if<double>(&cell.constant)) {
        check(worksheet_write_number(ws, r, c, *d, format), where);
    } else if (const auto* t = std::get_if<std::string>(&cell.constant)) {
        check(worksheet_write_string(ws, r, c, t->c_str(), format), where);
    } else {
        check(worksheet_write_blank(ws, r, c, format), where);
    }
}

void writeColumns(lxw_worksheet* ws, const Worksheet& s) {
    int last = 0;
    for (const auto& [key, cell] : s.cells) {
        last = std::max(last, key.second);
    }
    if (!s.colWidths.empty()) {
        last = std::max(last, s.colWidths.rbegin()->first);
    }
    if (!s.hiddenCols.empty()) {
        last = std::max(last, *s.hiddenCols.rbegin());
    }
    for (int col = 1; col <= last; ++col) {
        const auto width = s.colWidths.find(col);
        lxw_row_col_options options{};
        options.hidden = s.hiddenCols.contains(col) ? 1 : 0;
        const double characters =
            (width == s.colWidths.end() ? DefaultColWidth : width->second) / 256.0;
        const auto c = static_cast<lxw_col_t>(col - 1);
        check(worksheet_set_column_opt(ws, c, c, characters, nullptr, &options),
              "Column " + ColumnLetters(col));
    }
}

void writeXlsxSheet(lxw_workbook* workbook, Formats& formats, const Workbook& book, int sheetNo,
                    const CellValueSource& valueOf) {
    const Worksheet& s = book.sheets[sheetNo - 1];
    lxw_worksheet* ws = workbook_add_worksheet(workbook, s.name.c_str());
    if (!ws) {
        throw SheetError("The sheet \"" + s.name + "\" cannot be written to an Excel workbook.");
    }
    for (const auto& [key, cell] : s.cells) {
        const Value value = cell.formula ? valueOf(sheetNo, key.first, key.second) : cell.constant;
        writeCell(ws, key.first, key.second, cell, value, formats.For(cell.format));
    }
    writeColumns(ws, s);
    const Area& a = s.selection;
    worksheet_set_selection(ws, a.r1 - 1, a.c1 - 1, a.r2 - 1, a.c2 - 1);
    if (s.protection) {
        worksheet_protect(ws, nullptr, nullptr);
    }
    if (sheetNo == book.current) {
        worksheet_activate(ws);
    }
}

} // namespace

void WriteXlsxFile(const Workbook& book, const std::string& path, const CellValueSource& valueOf) {
    WriteFileAtomically(path, [&](const std::string& temporary) {
        std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new(temporary.c_str()));
        if (!workbook) {
            throw SheetError("The Excel workbook \"" + path + "\" cannot be made.");
        }
        Formats formats(workbook.get());
        for (int n = 1; n <= static_cast<int>(book.sheets.size()); ++n) {
            writeXlsxSheet(workbook.get(), formats, book, n, valueOf);
        }
        for (const auto& [key, name] : book.names) {
            const std::string& sheetName = book.sheets[name.sheet - 1].name;
            const std::string formula = "=" + Formula::Parse(name.text).TextOnSheet(sheetName);
            check(workbook_define_name(workbook.get(), name.name.c_str(), formula.c_str()),
                  "The name " + name.name);
        }
        check(workbook_close(workbook.release()), "The Excel workbook \"" + path + "\"");
    });
}

} // namespace sheet
