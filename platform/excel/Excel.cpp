#include "platform/excel/Excel.h"

#include "platform/com/CaseInsensitive.h"
#include "platform/excel/ExcelData.h"
#include "platform/sheet/CellRef.h"
#include "platform/sheet/Markup.h"
#include "platform/sheet/MemoryClipboard.h"
#include "platform/ui/CommonDialog.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace excel {

using namespace detail;

namespace {

constexpr int MaxColumns = 256;
constexpr int SupportedChartTypes[] = {xlXYScatterLinesNoMarkers, 74, 73, 72, -4169,
                                       xlColumnClustered,         4};

template <typename Data> Data& alive(const std::shared_ptr<Data>& data, const char* what) {
    if (!data || !data->alive) {
        Refuse(std::string("The ") + what + " no longer exists.");
    }
    return *data;
}

std::shared_ptr<BookData> bookOf(const std::weak_ptr<BookData>& book) {
    auto locked = book.lock();
    alive(locked, "workbook");
    return locked;
}

void checkArea(const sheet::Area& area) {
    if (area.r1 < 1 || area.c1 < 1 || area.r2 > sheet::MaxSheetRows || area.c2 > MaxColumns ||
        area.r1 > area.r2 || area.c1 > area.c2) {
        Refuse("The range lies outside the worksheet.");
    }
}

// The arguments of a formula's call, split at the commas outside quotes.
std::vector<std::string> splitArguments(std::string_view text) {
    std::vector<std::string> parts(1);
    char quote = 0;
    for (const char c : text) {
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ',') {
            parts.emplace_back();
            continue;
        }
        parts.back() += c;
    }
    for (std::string& part : parts) {
        part = vb::Trim(part);
    }
    return parts;
}

// The sheet (or workbook) part of a reference without its quotes, and the rest.
std::pair<std::string, std::string> splitQualifier(const std::string& ref) {
    const auto bang = ref.rfind('!');
    if (bang == std::string::npos) {
        return {{}, ref};
    }
    std::string qualifier = ref.substr(0, bang);
    if (qualifier.size() >= 2 && qualifier.front() == '\'' && qualifier.back() == '\'') {
        std::string plain;
        for (std::size_t i = 1; i + 1 < qualifier.size(); ++i) {
            plain += qualifier[i];
            if (qualifier[i] == '\'' && qualifier[i + 1] == '\'') {
                ++i;
            }
        }
        qualifier = plain;
    }
    return {qualifier, ref.substr(bang + 1)};
}

std::optional<sheet::Area> parseArea(const std::string& text) {
    const auto colon = text.find(':');
    const auto first = sheet::ParseCellRef(text.substr(0, colon));
    const auto last =
        colon == std::string::npos ? first : sheet::ParseCellRef(text.substr(colon + 1));
    if (!first || !last) {
        return std::nullopt;
    }
    return sheet::Area{std::min(first->row, last->row), std::min(first->col, last->col),
                       std::max(first->row, last->row), std::max(first->col, last->col)};
}

std::shared_ptr<SheetData> findWorksheet(const BookData& book, const std::string& name) {
    for (const SheetEntry& entry : book.sheets) {
        if (entry.worksheet && com::equalsNoCase(entry.worksheet->name, name)) {
            return entry.worksheet;
        }
    }
    return nullptr;
}

const std::string* findName(const BookData& book, const std::string& name) {
    for (const auto& [key, refersTo] : book.names) {
        if (com::equalsNoCase(key, name)) {
            return &refersTo;
        }
    }
    return nullptr;
}

// A reference of a series formula: a sheet's range, or a workbook-level name (qualified by the
// workbook's name or not) that stands for one.
SheetRef resolveReference(const BookData& book, const std::string& ref, int depth = 0) {
    const auto [qualifier, rest] = splitQualifier(ref);
    if (qualifier.empty() || com::equalsNoCase(qualifier, book.name)) {
        if (const std::string* refersTo = findName(book, rest); refersTo && depth == 0) {
            const std::string target =
                !refersTo->empty() && refersTo->front() == '=' ? refersTo->substr(1) : *refersTo;
            return resolveReference(book, target, depth + 1);
        }
    }
    if (const auto ws = findWorksheet(book, qualifier)) {
        if (const auto area = parseArea(rest)) {
            return {ws, *area};
        }
    }
    Refuse("The reference " + ref + " is not valid.");
}

std::string refText(const std::optional<SheetRef>& ref) {
    if (!ref) {
        return {};
    }
    const auto ws = ref->sheet.lock();
    if (!ws || !ws->alive) {
        return "#REF!";
    }
    return QuotedSheetName(ws->name) + "!" + AbsoluteAddress(ref->area);
}

std::string uniqueSheetName(const BookData& book, const std::string& stem, int& next) {
    for (;; ++next) {
        std::string name = stem + std::to_string(next);
        const bool taken = std::any_of(book.sheets.begin(), book.sheets.end(), [&](const auto& e) {
            return com::equalsNoCase(e.worksheet ? e.worksheet->name : e.chart->name, name);
        });
        if (!taken) {
            ++next;
            return name;
        }
    }
}

std::shared_ptr<SheetData> newWorksheet(const std::shared_ptr<BookData>& book) {
    auto ws = std::make_shared<SheetData>();
    ws->book = book;
    ws->name = uniqueSheetName(*book, "Sheet", book->nextSheet);
    ws->cells.SetMaxRow(sheet::MaxSheetRows);
    ws->cells.SetMaxCol(MaxColumns);
    return ws;
}

// Inserts a sheet before the active one and makes it active.
void insertBeforeActive(BookData& book, SheetEntry entry) {
    const auto at = std::min(book.active, book.sheets.size());
    book.sheets.insert(book.sheets.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    book.active = at;
    book.saved = false;
}

void removeEntry(BookData& book, const std::function<bool(const SheetEntry&)>& match) {
    const auto it = std::find_if(book.sheets.begin(), book.sheets.end(), match);
    if (it == book.sheets.end()) {
        return;
    }
    const auto index = static_cast<std::size_t>(it - book.sheets.begin());
    book.sheets.erase(it);
    if (book.active > index || book.active >= book.sheets.size()) {
        book.active = book.active == 0 ? 0 : book.active - 1;
    }
    book.saved = false;
}

void touch(const std::weak_ptr<BookData>& book) {
    if (const auto b = book.lock()) {
        b->saved = false;
    }
}

bool identifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

// One part of an R1C1 reference at text[i] ('R' or 'C' already seen): "", "3" or "[-1]"; the
// row or column it gives from the cell's own, or nothing when the text is no such part.
std::optional<int> r1c1Part(std::string_view text, std::size_t& i, int own) {
    if (i < text.size() && text[i] == '[') {
        const auto close = text.find(']', i);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        int offset = 0;
        try {
            std::size_t used = 0;
            offset = std::stoi(std::string(text.substr(i + 1, close - i - 1)), &used);
            if (used != close - i - 1) {
                return std::nullopt;
            }
        } catch (const std::exception&) {
            return std::nullopt;
        }
        i = close + 1;
        return own + offset;
    }
    std::size_t end = i;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
        ++end;
    }
    if (end == i) {
        return own;
    }
    const int fixed = std::stoi(std::string(text.substr(i, end - i)));
    i = end;
    return fixed;
}

// The A1 form of an R1C1 formula written into (row, col): "RC[-1]" in D3 becomes "C3", "R3C4"
// becomes "$D$3". Texts in quotes stay as they are.
std::string a1Formula(std::string_view text, int row, int col) {
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        }
        const bool starts =
            !quoted && (c == 'R' || c == 'r') && (i == 0 || !identifierChar(text[i - 1]));
        if (starts) {
            std::size_t j = i + 1;
            const bool fixedRow =
                j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]));
            const auto r = r1c1Part(text, j, row);
            if (r && j < text.size() && (text[j] == 'C' || text[j] == 'c')) {
                ++j;
                const bool fixedCol =
                    j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]));
                const auto k = r1c1Part(text, j, col);
                if (k && (j == text.size() || (!identifierChar(text[j]) && text[j] != '('))) {
                    if (*r < 1 || *k < 1) {
                        Refuse("The formula " + std::string(text) + " refers outside the sheet.");
                    }
                    out += (fixedCol ? "$" : "") + sheet::ColumnLetters(*k) +
                           (fixedRow ? "$" : "") + std::to_string(*r);
                    i = j;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// The reference of a formula that is one reference to a cell of another sheet ("=Data!$C$5"),
// or nothing.
std::optional<std::string> linkOf(const std::string& formula) {
    if (formula.size() < 2 || formula.front() != '=' || formula.find('!') == std::string::npos) {
        return std::nullopt;
    }
    std::string reference = vb::Trim(std::string_view(formula).substr(1));
    const auto [qualifier, rest] = splitQualifier(reference);
    if (qualifier.empty() || !sheet::ParseCellRef(rest)) {
        return std::nullopt;
    }
    return reference;
}

ApplicationFactory& factory() {
    static ApplicationFactory current;
    return current;
}

} // namespace

[[noreturn]] void Refuse(const std::string& description) {
    throw vb::Error(xlRefused, description, "Microsoft Excel");
}

uint32_t PaletteColor(int colorIndex) {
    static constexpr std::array<uint32_t, 56> Palette{
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
        0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
        0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
        0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
        0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
        0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
        0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
    if (colorIndex < 1 || colorIndex > static_cast<int>(Palette.size())) {
        Refuse("The colour index " + std::to_string(colorIndex) + " is not in the palette.");
    }
    return Palette[static_cast<std::size_t>(colorIndex - 1)];
}

namespace detail {

std::string QuotedSheetName(const std::string& name) {
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
    });
    if (plain) {
        return name;
    }
    std::string quoted = "'";
    for (const char c : name) {
        quoted += c;
        if (c == '\'') {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string AbsoluteAddress(const sheet::Area& area) {
    const auto cell = [](int row, int col) {
        return "$" + sheet::ColumnLetters(col) + "$" + std::to_string(row);
    };
    std::string text = cell(area.r1, area.c1);
    if (area.r2 != area.r1 || area.c2 != area.c1) {
        text += ":" + cell(area.r2, area.c2);
    }
    return text;
}

sheet::Value LinkValue(const BookData& book, const std::string& reference) {
    const auto [qualifier, rest] = splitQualifier(reference);
    const auto ws = findWorksheet(book, qualifier);
    const auto cell = sheet::ParseCellRef(rest);
    if (!ws || !ws->alive || !cell) {
        return sheet::Value(sheet::CellError::Ref);
    }
    return ws->cells.ValueRC(cell->row, cell->col);
}

} // namespace detail

// Range.

Range::Range(std::shared_ptr<SheetData> sheet, sheet::Area area)
    : m_sheet(std::move(sheet)), m_area(area) {
    checkArea(m_area);
}

SheetData& Range::data() const {
    return alive(m_sheet, "worksheet");
}

Worksheet Range::Parent() const {
    data();
    return Worksheet(m_sheet);
}

Range Range::Offset(int rows, int cols) const {
    return Range(m_sheet, {m_area.r1 + rows, m_area.c1 + cols, m_area.r2 + rows, m_area.c2 + cols});
}

Range Range::Cells(int row, int col) const {
    const int r = m_area.r1 + row - 1;
    const int c = m_area.c1 + col - 1;
    return Range(m_sheet, {r, c, r, c});
}

Range Range::Resize(int rows, int cols) const {
    if (rows < 1 || cols < 1) {
        Refuse("A range has at least one row and one column.");
    }
    return Range(m_sheet, {m_area.r1, m_area.c1, m_area.r1 + rows - 1, m_area.c1 + cols - 1});
}

void Range::SetValue(const sheet::Value& value) const {
    sheet::F1Book& cells = data().cells;
    for (int row = m_area.r1; row <= m_area.r2; ++row) {
        for (int col = m_area.c1; col <= m_area.c2; ++col) {
            data().links.erase({row, col});
            try {
                if (const auto* number = std::get_if<double>(&value)) {
                    cells.SetNumberRC(row, col, *number);
                } else if (const auto* text = std::get_if<std::string>(&value)) {
                    cells.SetEntryRC(row, col, *text);
                } else if (const auto* flag = std::get_if<bool>(&value)) {
                    cells.SetEntryRC(row, col, *flag ? "TRUE" : "FALSE");
                } else {
                    cells.SetEntryRC(row, col, "");
                }
            } catch (const sheet::SheetError& e) {
                Refuse(e.what()); // a text that starts a formula Excel cannot read
            }
        }
    }
    touch(data().book);
}

sheet::Value Range::Value() const {
    if (const auto link = data().links.find({m_area.r1, m_area.c1}); link != data().links.end()) {
        return LinkValue(*bookOf(data().book), link->second);
    }
    return data().cells.ValueRC(m_area.r1, m_area.c1);
}

std::string Range::Text() const {
    if (const auto link = data().links.find({m_area.r1, m_area.c1}); link != data().links.end()) {
        return sheet::ValueText(LinkValue(*bookOf(data().book), link->second));
    }
    return data().cells.TextRC(m_area.r1, m_area.c1);
}

void Range::SetFormula(const std::string& formula) const {
    sheet::F1Book& cells = data().cells;
    const bool isFormula = !formula.empty() && formula.front() == '=';
    const auto link = linkOf(formula);
    for (int row = m_area.r1; row <= m_area.r2; ++row) {
        for (int col = m_area.c1; col <= m_area.c2; ++col) {
            data().links.erase({row, col});
            try {
                if (link) {
                    cells.SetEntryRC(row, col, "");
                    data().links[{row, col}] = *link;
                } else if (isFormula) {
                    cells.SetFormulaRC(row, col, formula);
                } else {
                    cells.SetEntryRC(row, col, formula);
                }
            } catch (const sheet::SheetError& e) {
                Refuse(e.what());
            }
        }
    }
    touch(data().book);
}

void Range::SetFormulaR1C1(const std::string& formula) const {
    for (int row = m_area.r1; row <= m_area.r2; ++row) {
        for (int col = m_area.c1; col <= m_area.c2; ++col) {
            Range(m_sheet, {row, col, row, col}).SetFormula(a1Formula(formula, row, col));
        }
    }
}

std::string Range::Formula() const {
    if (const auto link = data().links.find({m_area.r1, m_area.c1}); link != data().links.end()) {
        return "=" + link->second;
    }
    const sheet::F1Book& cells = data().cells;
    if (std::string formula = cells.FormulaRC(m_area.r1, m_area.c1); !formula.empty()) {
        return "=" + formula;
    }
    return cells.EntryRC(m_area.r1, m_area.c1);
}

void Range::SetNumberFormat(const std::string& format) const {
    sheet::F1Book& cells = data().cells;
    cells.SetSelection(m_area.r1, m_area.c1, m_area.r2, m_area.c2);
    cells.SetNumberFormat(format == "General" ? "" : format);
    touch(data().book);
}

std::string Range::NumberFormat() const {
    sheet::F1Book& cells = data().cells;
    cells.SetActiveCell(m_area.r1, m_area.c1);
    const std::string format = cells.NumberFormat();
    return format.empty() ? "General" : format;
}

void Range::SetColumnWidth(double characters) const {
    if (!(characters >= 0 && characters <= 255)) {
        Refuse("Unable to set the ColumnWidth property of the Range class");
    }
    sheet::F1Book& cells = data().cells;
    for (int col = m_area.c1; col <= m_area.c2; ++col) {
        if (characters == 0) {
            cells.SetColHidden(col, true);
        } else {
            cells.SetColWidth(col, static_cast<int>(std::lround(characters * 256)));
            cells.SetColHidden(col, false);
        }
    }
    touch(data().book);
}

double Range::ColumnWidth() const {
    const sheet::F1Book& cells = data().cells;
    return cells.ColHidden(m_area.c1) ? 0.0 : cells.ColWidth(m_area.c1) / 256.0;
}

std::string Range::Address() const {
    return AbsoluteAddress(m_area);
}

std::string Range::Address(bool rowAbsolute, bool columnAbsolute, bool external) const {
    const auto cell = [&](int row, int col) {
        return (columnAbsolute ? "$" : "") + sheet::ColumnLetters(col) + (rowAbsolute ? "$" : "") +
               std::to_string(row);
    };
    std::string text = cell(m_area.r1, m_area.c1);
    if (m_area.r2 != m_area.r1 || m_area.c2 != m_area.c1) {
        text += ":" + cell(m_area.r2, m_area.c2);
    }
    return external ? QuotedSheetName(data().name) + "!" + text : text;
}

void Range::Copy() const {
    const sheet::F1Book& cells = data().cells;
    const auto book = bookOf(data().book);
    const auto app = book->app.lock();
    if (!app) {
        Refuse("The workbook's application has quit.");
    }
    std::string text;
    std::string html = "<table>";
    for (int col = m_area.c1; col <= m_area.c2; ++col) {
        html += cells.ColHidden(col)
                    ? std::string("<col style=\"display:none\">")
                    : "<col width=\"" + std::to_string(cells.ColWidth(col) * 7 / 256 + 5) + "\">";
    }
    for (int row = m_area.r1; row <= m_area.r2; ++row) {
        html += "<tr>";
        for (int col = m_area.c1; col <= m_area.c2; ++col) {
            const std::string shown = cells.TextRC(row, col);
            text += shown + (col < m_area.c2 ? "\t" : "\r\n");
            html += "<td";
            if (cells.ColHidden(col)) {
                html += " style=\"display:none\"";
            }
            if (const std::string formula = cells.FormulaRC(row, col); !formula.empty()) {
                html += " x:fmla=\"=" + sheet::markupEscaped(formula) + "\"";
            }
            html += ">" + sheet::markupEscaped(shown) + "</td>";
        }
        html += "</tr>";
    }
    app->clipboard->SetContents(text, html + "</table>");
}

// Worksheet.

Worksheet::Worksheet(std::shared_ptr<SheetData> data) : m_data(std::move(data)) {}

SheetData& Worksheet::data() const {
    return alive(m_data, "worksheet");
}

std::string Worksheet::Name() const {
    return data().name;
}

void Worksheet::SetName(const std::string& name) const {
    const auto book = bookOf(data().book);
    if (name.empty() || name.size() > 31 || name.find_first_of(":\\/?*[]") != std::string::npos) {
        Refuse("The sheet name " + name + " is not valid.");
    }
    const auto same = findWorksheet(*book, name);
    if (same && same != m_data) {
        Refuse("Cannot rename a sheet to the same name as another sheet.");
    }
    data().name = name;
    book->saved = false;
}

Workbook Worksheet::Parent() const {
    return Workbook(bookOf(data().book));
}

int Worksheet::Index() const {
    const auto book = bookOf(data().book);
    const auto it = std::find_if(book->sheets.begin(), book->sheets.end(),
                                 [&](const SheetEntry& e) { return e.worksheet == m_data; });
    return static_cast<int>(it - book->sheets.begin()) + 1;
}

Range Worksheet::Cells(int row, int col) const {
    data();
    return Range(m_data, {row, col, row, col});
}

Range Worksheet::RangeOf(const Range& first, const Range& last) const {
    data();
    if (first.m_sheet != m_data || last.m_sheet != m_data) {
        Refuse("Method 'Range' of object '_Worksheet' failed");
    }
    const sheet::Area& a = first.Area();
    const sheet::Area& b = last.Area();
    return Range(m_data, {std::min(a.r1, b.r1), std::min(a.c1, b.c1), std::max(a.r2, b.r2),
                          std::max(a.c2, b.c2)});
}

Range Worksheet::Columns(int col) const {
    data();
    return Range(m_data, {1, col, sheet::MaxSheetRows, col});
}

int Worksheet::ChartCount() const {
    return static_cast<int>(data().charts.size());
}

Chart Worksheet::ChartAt(int index) const {
    const auto& charts = data().charts;
    if (index < 1 || index > static_cast<int>(charts.size())) {
        Refuse("The sheet has no chart " + std::to_string(index) + ".");
    }
    return Chart(charts[static_cast<std::size_t>(index - 1)]);
}

void Worksheet::Delete() const {
    const auto book = bookOf(data().book);
    if (book->sheets.size() == 1) {
        Refuse("A workbook must contain at least one visible worksheet.");
    }
    removeEntry(*book, [&](const SheetEntry& e) { return e.worksheet == m_data; });
    for (const auto& chart : m_data->charts) {
        chart->alive = false;
    }
    m_data->alive = false;
}

// Axis.

Axis::Axis(std::shared_ptr<ChartData> chart, int type) : m_chart(std::move(chart)), m_type(type) {
    if (m_type != xlCategory && m_type != xlValue) {
        Refuse("Method 'Axes' of object '_Chart' failed");
    }
}

AxisData& Axis::data() const {
    ChartData& chart = alive(m_chart, "chart");
    return m_type == xlCategory ? chart.category : chart.value;
}

AxisData& Axis::change() const {
    AxisData& axis = data();
    touch(m_chart->book);
    return axis;
}

void Axis::SetReversePlotOrder(bool reversed) const {
    change().reversed = reversed;
}
bool Axis::ReversePlotOrder() const {
    return data().reversed;
}
void Axis::SetCrosses(int crosses) const {
    if (crosses != xlAxisCrossesAutomatic && crosses != xlAxisCrossesMaximum &&
        crosses != xlAxisCrossesMinimum) {
        Refuse("Unable to set the Crosses property of the Axis class");
    }
    change().crosses = crosses;
}
int Axis::Crosses() const {
    return data().crosses;
}
void Axis::SetMinimumScale(double value) const {
    change().minimum = value;
}
std::optional<double> Axis::MinimumScale() const {
    return data().minimum;
}
void Axis::SetMaximumScale(double value) const {
    change().maximum = value;
}
std::optional<double> Axis::MaximumScale() const {
    return data().maximum;
}
void Axis::SetHasTitle(bool hasTitle) const {
    change().hasTitle = hasTitle;
}
bool Axis::HasTitle() const {
    return data().hasTitle;
}
void Axis::SetTitle(const std::string& text) const {
    AxisData& axis = change();
    axis.hasTitle = true;
    axis.title = text;
}
std::string Axis::Title() const {
    const AxisData& axis = data();
    return axis.hasTitle ? axis.title : std::string();
}

void Axis::SetMajorGridlinesBorder(const excel::Border& border) const {
    change().gridlines = border;
}
std::optional<excel::Border> Axis::MajorGridlinesBorder() const {
    return data().gridlines;
}

// Series.

Series::Series(std::shared_ptr<SeriesData> data) : m_data(std::move(data)) {}

void Series::SetFormula(const std::string& formula) const {
    const auto book = bookOf(m_data->book);
    constexpr std::string_view Head = "=SERIES(";
    if (formula.size() < Head.size() + 1 ||
        !com::equalsNoCase(std::string_view(formula).substr(0, Head.size()), Head) ||
        formula.back() != ')') {
        Refuse("Unable to set the Formula property of the Series class");
    }
    const auto parts = splitArguments(
        std::string_view(formula).substr(Head.size(), formula.size() - Head.size() - 1));
    if (parts.size() < 3 || parts.size() > 4 || parts[2].empty()) {
        Refuse("Unable to set the Formula property of the Series class");
    }
    std::optional<SheetRef> xValues;
    if (!parts[1].empty()) {
        xValues = resolveReference(*book, parts[1]);
    }
    const SheetRef values = resolveReference(*book, parts[2]);
    m_data->xValues = xValues;
    m_data->values = values;
    m_data->formula = formula;
    if (const std::string& name = parts[0]; name.size() >= 2 && name.front() == '"') {
        m_data->name = name.substr(1, name.size() - 2);
    }
    book->saved = false;
}

std::string Series::Formula() const {
    return m_data->formula;
}
void Series::SetName(const std::string& name) const {
    m_data->name = name;
    touch(m_data->book);
}
std::string Series::Name() const {
    return m_data->name;
}
void Series::SetLineColorIndex(int colorIndex) const {
    PaletteColor(colorIndex);
    m_data->colorIndex = colorIndex;
    touch(m_data->book);
}
int Series::LineColorIndex() const {
    return m_data->colorIndex;
}
std::string Series::XValuesRange() const {
    return refText(m_data->xValues);
}
std::string Series::ValuesRange() const {
    return refText(m_data->values);
}

SheetRef Series::referenceOf(const Range& range) const {
    const Worksheet ws = range.Parent();
    const auto book = bookOf(m_data->book);
    if (ws.Parent().m_data != book) {
        Refuse("Unable to set the Values property of the Series class");
    }
    return {findWorksheet(*book, ws.Name()), range.Area()};
}

void Series::SetXValues(const Range& range) const {
    m_data->xValues = referenceOf(range);
    touch(m_data->book);
}
void Series::SetValues(const Range& range) const {
    m_data->values = referenceOf(range);
    touch(m_data->book);
}
void Series::SetBorder(const excel::Border& border) const {
    m_data->border = border;
    touch(m_data->book);
}
excel::Border Series::Border() const {
    return m_data->border.value_or(excel::Border{});
}
void Series::SetMarker(const excel::Marker& marker) const {
    m_data->marker = marker;
    touch(m_data->book);
}
excel::Marker Series::Marker() const {
    return m_data->marker.value_or(excel::Marker{});
}
void Series::SetSmooth(bool smooth) const {
    m_data->smooth = smooth;
    touch(m_data->book);
}
bool Series::Smooth() const {
    return m_data->smooth;
}
void Series::SetShadow(bool shadow) const {
    m_data->shadow = shadow;
    touch(m_data->book);
}
bool Series::Shadow() const {
    return m_data->shadow;
}

// Chart.

Chart::Chart(std::shared_ptr<ChartData> data) : m_data(std::move(data)) {}

ChartData& Chart::data() const {
    return alive(m_data, "chart");
}

void Chart::SetChartType(int type) const {
    if (std::find(std::begin(SupportedChartTypes), std::end(SupportedChartTypes), type) ==
        std::end(SupportedChartTypes)) {
        Refuse("Unable to set the ChartType property of the Chart class");
    }
    data().type = type;
    touch(data().book);
}
int Chart::ChartType() const {
    return data().type;
}
void Chart::SetHasLegend(bool hasLegend) const {
    data().hasLegend = hasLegend;
    touch(data().book);
}
bool Chart::HasLegend() const {
    return data().hasLegend;
}

Series Chart::NewSeries() const {
    auto series = std::make_shared<SeriesData>();
    series->book = data().book;
    data().series.push_back(series);
    touch(data().book);
    return Series(series);
}

int Chart::SeriesCount() const {
    return static_cast<int>(data().series.size());
}

Series Chart::SeriesAt(int index) const {
    const auto& series = data().series;
    if (index < 1 || index > static_cast<int>(series.size())) {
        Refuse("Method 'SeriesCollection' of object '_Chart' failed");
    }
    return Series(series[static_cast<std::size_t>(index - 1)]);
}

Axis Chart::Axes(int type, int group) const {
    if (group != xlPrimary) {
        Refuse("Method 'Axes' of object '_Chart' failed");
    }
    data();
    return Axis(m_data, type);
}

Chart Chart::Location(int where, const std::string& name) const {
    const auto book = bookOf(data().book);
    const auto unhost = [&] {
        if (const auto host = data().host.lock()) {
            std::erase(host->charts, m_data);
        }
        data().host.reset();
        removeEntry(*book, [&](const SheetEntry& e) { return e.chart == m_data; });
    };
    if (where == xlLocationAsObject) {
        const auto target = findWorksheet(*book, name);
        if (!target) {
            Refuse("Method 'Location' of object '_Chart' failed");
        }
        unhost();
        target->charts.push_back(m_data);
        data().host = target;
        const auto it = std::find_if(book->sheets.begin(), book->sheets.end(),
                                     [&](const SheetEntry& e) { return e.worksheet == target; });
        book->active = static_cast<std::size_t>(it - book->sheets.begin());
    } else if (where == xlLocationAsNewSheet) {
        unhost();
        if (!name.empty()) {
            data().name = name;
        }
        insertBeforeActive(*book, {nullptr, m_data});
    } else {
        Refuse("Method 'Location' of object '_Chart' failed");
    }
    book->saved = false;
    return *this;
}

void Chart::SetHasTitle(bool hasTitle) const {
    data().hasTitle = hasTitle;
    touch(data().book);
}
bool Chart::HasTitle() const {
    return data().hasTitle;
}
void Chart::SetTitle(const std::string& text) const {
    data().hasTitle = true;
    data().title = text;
    touch(data().book);
}
std::string Chart::Title() const {
    return data().hasTitle ? data().title : std::string();
}
void Chart::SetPlotAreaColorIndex(int colorIndex) const {
    if (colorIndex != xlColorIndexNone && colorIndex != xlAutomatic) {
        PaletteColor(colorIndex);
    }
    data().plotAreaColorIndex = colorIndex;
    touch(data().book);
}
int Chart::PlotAreaColorIndex() const {
    return data().plotAreaColorIndex;
}

std::optional<Worksheet> Chart::Host() const {
    if (auto host = data().host.lock()) {
        return Worksheet(host);
    }
    return std::nullopt;
}

std::string Chart::Name() const {
    return data().name;
}

void Chart::SetName(const std::string& name) const {
    const auto book = bookOf(data().book);
    if (name.empty() || name.size() > 31 || name.find_first_of(":\\/?*[]") != std::string::npos) {
        Refuse("The sheet name " + name + " is not valid.");
    }
    const bool taken = std::any_of(book->sheets.begin(), book->sheets.end(), [&](const auto& e) {
        return e.chart != m_data &&
               com::equalsNoCase(e.worksheet ? e.worksheet->name : e.chart->name, name);
    });
    if (taken) {
        Refuse("Cannot rename a sheet to the same name as another sheet.");
    }
    data().name = name;
    book->saved = false;
}

// Workbook.

Workbook::Workbook(std::shared_ptr<BookData> data) : m_data(std::move(data)) {}

BookData& Workbook::data() const {
    return alive(m_data, "workbook");
}

std::string Workbook::Name() const {
    return data().name;
}

Worksheet Workbook::AddWorksheet() const {
    auto ws = newWorksheet(m_data);
    insertBeforeActive(data(), {ws, nullptr});
    return Worksheet(ws);
}

int Workbook::WorksheetCount() const {
    const auto& sheets = data().sheets;
    return static_cast<int>(
        std::count_if(sheets.begin(), sheets.end(), [](const auto& e) { return e.worksheet; }));
}

Worksheet Workbook::Worksheets(int index) const {
    int n = 0;
    for (const SheetEntry& entry : data().sheets) {
        if (entry.worksheet && ++n == index) {
            return Worksheet(entry.worksheet);
        }
    }
    Refuse("Subscript out of range");
}

Worksheet Workbook::Worksheets(const std::string& name) const {
    if (auto ws = findWorksheet(data(), name)) {
        return Worksheet(ws);
    }
    Refuse("Subscript out of range");
}

Chart Workbook::AddChart() const {
    auto chart = std::make_shared<ChartData>();
    chart->book = m_data;
    chart->name = uniqueSheetName(data(), "Chart", data().nextChart);
    insertBeforeActive(data(), {nullptr, chart});
    return Chart(chart);
}

int Workbook::ChartSheetCount() const {
    const auto& sheets = data().sheets;
    return static_cast<int>(
        std::count_if(sheets.begin(), sheets.end(), [](const auto& e) { return e.chart; }));
}

void Workbook::AddName(const std::string& name, const std::string& refersTo) const {
    const bool valid =
        !name.empty() && !sheet::ParseCellRef(name) &&
        (std::isalpha(static_cast<unsigned char>(name.front())) || name[0] == '_') &&
        std::all_of(name.begin(), name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
        });
    if (!valid) {
        Refuse("The name that you entered is not valid.");
    }
    auto& names = data().names;
    const auto it = std::find_if(names.begin(), names.end(), [&](const auto& entry) {
        return com::equalsNoCase(entry.first, name);
    });
    if (it != names.end()) {
        it->second = refersTo;
    } else {
        names.emplace_back(name, refersTo);
    }
    data().saved = false;
}

std::optional<std::string> Workbook::NameRefersTo(const std::string& name) const {
    if (const std::string* refersTo = findName(data(), name)) {
        return *refersTo;
    }
    return std::nullopt;
}

std::optional<Range> Workbook::NameRange(const std::string& name) const {
    const std::string* refersTo = findName(data(), name);
    if (!refersTo) {
        return std::nullopt;
    }
    try {
        const std::string target =
            !refersTo->empty() && refersTo->front() == '=' ? refersTo->substr(1) : *refersTo;
        const SheetRef ref = resolveReference(data(), target, 1);
        return Range(ref.sheet.lock(), ref.area);
    } catch (const vb::Error&) {
        return std::nullopt;
    }
}

std::vector<std::string> Workbook::NameList() const {
    std::vector<std::string> list;
    for (const auto& [name, refersTo] : data().names) {
        list.push_back(name);
    }
    return list;
}

void Workbook::SetSuggestedName(const std::string& name) const {
    data().suggestedName = name;
}

std::string Workbook::SuggestedName() const {
    return data().suggestedName.empty() ? data().name : data().suggestedName;
}

void Workbook::SaveAs(const std::string& path) const {
    WriteXlsx(data(), path);
    data().name = std::filesystem::path(path).filename().string();
    data().saved = true;
}

bool Workbook::Saved() const {
    return data().saved;
}

void Workbook::Close() const {
    BookData& book = data();
    if (const auto app = book.app.lock()) {
        std::erase(app->books, m_data);
    }
    for (const SheetEntry& entry : book.sheets) {
        (entry.worksheet ? entry.worksheet->alive : entry.chart->alive) = false;
    }
    book.alive = false;
}

// Application.

Application::Application()
    : m_data(std::make_shared<AppData>()), m_clipboard(std::make_shared<sheet::MemoryClipboard>()) {
    m_data->clipboard = m_clipboard;
}

Application::~Application() {
    CloseAllWorkbooks();
}

Workbook Application::AddWorkbook() {
    auto book = std::make_shared<BookData>();
    book->app = m_data;
    book->name = "Book" + std::to_string(m_data->nextBook++);
    book->sheets.push_back({newWorksheet(book), nullptr});
    m_data->books.push_back(book);
    return Workbook(book);
}

int Application::WorkbookCount() const {
    return static_cast<int>(m_data->books.size());
}

Workbook Application::Workbooks(int index) const {
    if (index < 1 || index > WorkbookCount()) {
        Refuse("Subscript out of range");
    }
    return Workbook(m_data->books[static_cast<std::size_t>(index - 1)]);
}

void Application::CloseAllWorkbooks() {
    while (!m_data->books.empty()) {
        Workbook(m_data->books.back()).Close();
    }
}

void Application::SetVisible(bool visible) {
    m_visible = visible;
    if (!visible) {
        return;
    }
    for (const auto& book : std::vector(m_data->books)) {
        if (book->saved) {
            continue;
        }
        ui::CommonDialog dialog;
        dialog.Filter = "Excel Workbook (*.xlsx)|*.xlsx";
        dialog.DefaultExt = ".xlsx";
        dialog.FileName = Workbook(book).SuggestedName() + ".xlsx";
        dialog.Flags = ui::cdlOFNOverwritePrompt | ui::cdlOFNPathMustExist | ui::cdlOFNHideReadOnly;
        if (dialog.ShowSave()) {
            Workbook(book).SaveAs(dialog.FileName);
        }
    }
}

void Application::Quit() {
    CloseAllWorkbooks();
    m_visible = false;
}

void Application::SetClipboard(std::shared_ptr<sheet::Clipboard> clipboard) {
    m_clipboard = clipboard ? std::move(clipboard) : std::make_shared<sheet::MemoryClipboard>();
    m_data->clipboard = m_clipboard;
}

std::unique_ptr<Application> CreateApplication() {
    if (const ApplicationFactory& make = factory()) {
        auto app = make();
        if (!app) {
            throw vb::Error(429, "ActiveX component can't create object");
        }
        return app;
    }
    return std::make_unique<Application>();
}

void SetApplicationFactory(ApplicationFactory next) {
    factory() = std::move(next);
}

} // namespace excel
