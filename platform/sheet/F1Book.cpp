#include "platform/sheet/F1Book.h"

#include "platform/sheet/BookFile.h"
#include "platform/sheet/Markup.h"
#include "platform/sheet/MemoryClipboard.h"
#include "platform/sheet/NumberFormat.h"
#include "platform/sheet/XlsxFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numeric>
#include <set>
#include <tuple>

namespace sheet {

namespace {

// Formula cells and names waiting on each other: each costs the depth of its formula and
// StepLevels more (reading it), and a chain costs at most MaxChainLevels in all on the call
// stack, so that evaluation keeps within a few megabytes of it (a level takes up to about 1.5 KB
// in an unoptimised build with the sanitizers): a cell further down is evaluated first from the
// top, a name further down gives #REF!.
constexpr int StepLevels = 2;
constexpr int MaxChainLevels = 2500;

const char* const LockedCellMessage =
    "Locked cells cannot be changed while the sheet is protected.";

// The cells of an area that the map holds, in row order.
template <typename Cells, typename Visit>
void forEachInArea(Cells& cells, const Area& area, Visit visit) {
    for (auto it = cells.lower_bound({area.r1, area.c1});
         it != cells.end() && it->first.first <= area.r2;) {
        auto next = std::next(it);
        if (it->first.second >= area.c1 && it->first.second <= area.c2) {
            visit(it);
        } else if (it->first.second > area.c2) {
            next = cells.lower_bound({it->first.first + 1, area.c1});
        }
        it = next;
    }
}

std::optional<double> parseNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

bool validName(std::string_view name) {
    if (name.empty() || name.size() > 255 || ParseCellRef(name)) {
        return false;
    }
    const auto c0 = static_cast<unsigned char>(name.front());
    if (!(std::isalpha(c0) || c0 == '_')) {
        return false;
    }
    const std::string key = NameKey(name);
    return key != "TRUE" && key != "FALSE" && std::ranges::all_of(name, [](unsigned char c) {
               return std::isalnum(c) || c == '_' || c == '.';
           });
}

bool validSheetName(std::string_view name) {
    return !name.empty() && name.size() <= 31 &&
           name.find_first_of("[]:*?/\\") == std::string_view::npos;
}

// The order of sort keys: numbers, texts (ignoring case), logicals, errors.
int compareKeys(const Value& a, const Value& b) {
    const auto rank = [](const Value& v) { return static_cast<int>(v.index()); };
    if (rank(a) != rank(b)) {
        const int order[] = {4, 0, 1, 2, 3}; // by variant index: empty, number, text, bool, error
        return order[rank(a)] < order[rank(b)] ? -1 : 1;
    }
    if (const auto* x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        return *x < y ? -1 : *x > y ? 1 : 0;
    }
    if (const auto* x = std::get_if<std::string>(&a)) {
        const std::string s = NameKey(*x);
        const std::string t = NameKey(std::get<std::string>(b));
        return s < t ? -1 : s > t ? 1 : 0;
    }
    if (const auto* x = std::get_if<bool>(&a)) {
        return static_cast<int>(*x) - static_cast<int>(std::get<bool>(b));
    }
    if (const auto* x = std::get_if<CellError>(&a)) {
        return static_cast<int>(*x) - static_cast<int>(std::get<CellError>(b));
    }
    return 0;
}

} // namespace

// The values of the formula cells and of the defined names, each computed once when first read
// after a change. A cell or name that is read again while it is being computed refers to itself
// and gives #REF!. A cell reached too far down a chain of cells waiting on each other is not
// evaluated there: the evaluation under way is given up and that cell evaluated first, from the
// top (an explicit stack of the cells waiting), so that a chain of any length keeps within a few
// megabytes of the call stack. A cell that waits on one of the cells waiting below it is a cycle
// and gives #REF!, as where the chain is short.
class F1Book::Calculator : public FormulaContext {
public:
    explicit Calculator(const Workbook& book) : m_book(book) {}

    void Invalidate() {
        m_values.clear();
        m_names.clear();
    }

    Value CellValue(int sheetNo, int row, int col) const override {
        return fromTop([&] { return cellValue(sheetNo, row, col); });
    }

    void ForEachValue(int sheetNo, const Area& area,
                      const std::function<void(const Value&)>& visit) const override {
        fromTop([&] {
            if (sheetNo < 1 || sheetNo > static_cast<int>(m_book.sheets.size())) {
                visit(CellError::Ref);
                return;
            }
            const auto& cells = m_book.sheets[sheetNo - 1].cells;
            forEachInArea(cells, area, [&](auto it) {
                if (it->second.HasContent()) {
                    visit(valueOf(it->second, {sheetNo, it->first.first, it->first.second}));
                }
            });
        });
    }

    // A name's text is evaluated on the sheet its references lie on; a text that is no formula
    // gives #NAME?.
    Operand NameValue(std::string_view name) const override {
        return fromTop([&] { return nameValue(name); });
    }

private:
    using CellKey = std::tuple<int, int, int>; // sheet, row, column

    // Thrown where a cell lies too far down the chain; caught at the top.
    struct TooDeep {
        CellKey cell;
    };

    Value cellValue(int sheetNo, int row, int col) const {
        if (sheetNo < 1 || sheetNo > static_cast<int>(m_book.sheets.size())) {
            return CellError::Ref;
        }
        const auto& cells = m_book.sheets[sheetNo - 1].cells;
        const auto it = cells.find({row, col});
        if (it == cells.end()) {
            return {};
        }
        return valueOf(it->second, {sheetNo, row, col});
    }

    Operand nameValue(std::string_view name) const {
        std::string key = NameKey(name);
        const auto it = m_book.names.find(key);
        if (it == m_book.names.end()) {
            return Operand(CellError::Name);
        }
        if (const auto found = m_names.find(key); found != m_names.end()) {
            return found->second.value_or(Operand(CellError::Ref));
        }
        std::optional<::sheet::Formula> formula;
        try {
            formula = ::sheet::Formula::Parse(it->second.text);
        } catch (const SheetError&) {
            return m_names.emplace(std::move(key), Operand(CellError::Name)).first->second.value();
        }
        if (m_levels + formula->Depth() + StepLevels > MaxChainLevels) {
            return Operand(CellError::Ref);
        }
        const Computing computing(m_names, m_names.emplace(key, std::nullopt).first);
        const Step step(*this, formula->Depth() + StepLevels);
        return computing.done(formula->Result(*this, it->second.sheet));
    }

    Value valueOf(const Cell& cell, const CellKey& key) const {
        if (!cell.formula) {
            return cell.constant;
        }
        if (const auto found = m_values.find(key); found != m_values.end()) {
            return found->second.value_or(CellError::Ref); // none while it is being computed
        }
        if (m_waiting.contains(key)) {
            return CellError::Ref;
        }
        const int levels = cell.formula->Depth() + StepLevels;
        if (m_levels > 0 && m_levels + levels > MaxChainLevels) {
            throw TooDeep{key};
        }
        const Computing computing(m_values, m_values.emplace(key, std::nullopt).first);
        const Step step(*this, levels);
        return computing.done(cell.formula->Evaluate(*this, std::get<0>(key)));
    }

    // Runs read at the top of an evaluation: each cell found too deep down is evaluated first
    // (and the cells it finds too deep before it), then read runs again. Each round leaves one
    // more cell computed, so this ends. Nested reads run read directly.
    template <typename Read> auto fromTop(Read read) const -> decltype(read()) {
        if (m_levels > 0) {
            return read();
        }
        for (;;) {
            try {
                return read();
            } catch (const TooDeep& deep) {
                evaluateFirst(deep.cell);
            }
        }
    }

    void evaluateFirst(const CellKey& first) const {
        std::vector<CellKey> pending{first};
        while (!pending.empty()) {
            const CellKey key = pending.back();
            m_waiting.erase(key);
            try {
                const auto& [sheetNo, row, col] = key;
                static_cast<void>(cellValue(sheetNo, row, col));
                pending.pop_back();
            } catch (const TooDeep& deep) {
                m_waiting.insert(key);
                pending.push_back(deep.cell);
            }
        }
    }

    // The slot of a value being computed: filled by done, or dropped when the evaluation is given
    // up, so that it is computed afresh.
    template <typename Map> class Computing {
    public:
        Computing(Map& map, typename Map::iterator slot) : m_map(map), m_slot(slot) {}
        Computing(const Computing&) = delete;
        Computing& operator=(const Computing&) = delete;
        ~Computing() {
            if (!m_slot->second) {
                m_map.erase(m_slot);
            }
        }
        template <typename T> T done(T result) const {
            m_slot->second = result;
            return result;
        }

    private:
        Map& m_map;
        typename Map::iterator m_slot;
    };

    // One step further down the chain for its lifetime.
    class Step {
    public:
        Step(const Calculator& calc, int levels) : m_calc(calc), m_levels(levels) {
            m_calc.m_levels += m_levels;
        }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;
        ~Step() { m_calc.m_levels -= m_levels; }

    private:
        const Calculator& m_calc;
        int m_levels;
    };

    const Workbook& m_book;
    mutable std::map<CellKey, std::optional<Value>> m_values;
    mutable std::map<std::string, std::optional<Operand>> m_names; // by upper-case name
    mutable std::set<CellKey> m_waiting; // cells waiting for one found too deep below them
    mutable int m_levels = 0;
};

F1Book::F1Book()
    : m_book(Workbook::Empty()), m_calc(std::make_unique<Calculator>(m_book)),
      m_clipboard(std::make_shared<MemoryClipboard>()) {}

F1Book::~F1Book() = default;

// Sheets.

int F1Book::NumSheets() const {
    return static_cast<int>(m_book.sheets.size());
}

void F1Book::SetNumSheets(int count) {
    if (count < 1 || count > 256) {
        throw SheetError("The number of sheets must lie between 1 and 256.");
    }
    const int old = NumSheets();
    m_book.sheets.resize(count);
    for (int n = old + 1; n <= count; ++n) {
        std::string name = "Sheet" + std::to_string(n);
        for (int k = n + 1; std::ranges::any_of(
                 m_book.sheets,
                 [&](const Worksheet& s) { return NameKey(s.name) == NameKey(name); });
             ++k) {
            name = "Sheet" + std::to_string(k);
        }
        m_book.sheets[n - 1].name = name;
    }
    std::erase_if(m_book.names, [&](const auto& entry) { return entry.second.sheet > count; });
    m_book.current = std::min(m_book.current, count);
    changed(Change::Sheets);
}

int F1Book::Sheet() const {
    return m_book.current;
}

void F1Book::SetSheet(int sheetNo) {
    if (sheetNo < 1 || sheetNo > NumSheets()) {
        throw SheetError("Sheet " + std::to_string(sheetNo) + " does not exist.");
    }
    if (sheetNo == m_book.current) {
        return; // the sheet shown already: nothing changes
    }
    m_book.current = sheetNo;
    changed(Change::Sheets);
}

std::string F1Book::SheetName(int sheetNo) const {
    if (sheetNo < 1 || sheetNo > NumSheets()) {
        throw SheetError("Sheet " + std::to_string(sheetNo) + " does not exist.");
    }
    return m_book.sheets[sheetNo - 1].name;
}

void F1Book::SetSheetName(int sheetNo, const std::string& name) {
    SheetName(sheetNo); // checks the number
    for (int n = 1; n <= NumSheets(); ++n) {
        if (n != sheetNo && NameKey(m_book.sheets[n - 1].name) == NameKey(name)) {
            throw SheetError("A sheet named \"" + name + "\" exists already.");
        }
    }
    if (!validSheetName(name)) {
        throw SheetError("\"" + name + "\" is no valid sheet name.");
    }
    m_book.sheets[sheetNo - 1].name = name;
    changed(Change::Sheets);
}

bool F1Book::SheetSelected(int sheetNo) const {
    SheetName(sheetNo); // checks the number
    return m_book.sheets[sheetNo - 1].selected;
}

void F1Book::SetSheetSelected(int sheetNo, bool selected) {
    SheetName(sheetNo);
    m_book.sheets[sheetNo - 1].selected = selected;
}

// The current cell.

int F1Book::Row() const {
    return sheet().row;
}
void F1Book::SetRow(int row) {
    SetActiveCell(row, Col());
}
int F1Book::Col() const {
    return sheet().col;
}
void F1Book::SetCol(int col) {
    SetActiveCell(Row(), col);
}

void F1Book::SetActiveCell(int row, int col) {
    checkCell(row, col);
    Worksheet& s = sheet();
    s.row = row;
    s.col = col;
    s.selection = {row, col, row, col};
    changed(Change::Selection);
}

std::string F1Book::Text() const {
    return TextRC(Row(), Col());
}
void F1Book::SetText(const std::string& text) {
    SetTextRC(Row(), Col(), text);
}
double F1Book::Number() const {
    return NumberRC(Row(), Col());
}
void F1Book::SetNumber(double number) {
    SetNumberRC(Row(), Col(), number);
}
std::string F1Book::Formula() const {
    return FormulaRC(Row(), Col());
}
void F1Book::SetFormula(const std::string& formula) {
    SetFormulaRC(Row(), Col(), formula);
}
std::string F1Book::Entry() const {
    return EntryRC(Row(), Col());
}
void F1Book::SetEntry(const std::string& entry) {
    SetEntryRC(Row(), Col(), entry);
}

std::string F1Book::TextRC(int row, int col) const {
    checkCell(row, col);
    const Cell* cell = findCell(row, col);
    return cell ? shownText(*cell, row, col) : std::string();
}

void F1Book::SetTextRC(int row, int col, const std::string& text) {
    if (text.empty()) {
        clearContent(row, col);
        return;
    }
    setContent(row, col, text, std::nullopt);
}

double F1Book::NumberRC(int row, int col) const {
    const Value value = ValueRC(row, col);
    if (const auto* d = std::get_if<double>(&value)) {
        return *d;
    }
    if (const auto* b = std::get_if<bool>(&value)) {
        return *b ? 1 : 0;
    }
    return 0;
}

void F1Book::SetNumberRC(int row, int col, double number) {
    if (!std::isfinite(number)) {
        throw SheetError("A cell cannot hold an infinite number or NaN.");
    }
    setContent(row, col, number, std::nullopt);
}

std::string F1Book::FormulaRC(int row, int col) const {
    checkCell(row, col);
    const Cell* cell = findCell(row, col);
    return cell && cell->formula ? cell->formula->Text() : std::string();
}

void F1Book::SetFormulaRC(int row, int col, const std::string& formula) {
    checkCell(row, col);
    setContent(row, col, {}, ::sheet::Formula::Parse(formula));
}

std::string F1Book::EntryRC(int row, int col) const {
    checkCell(row, col);
    const Cell* cell = findCell(row, col);
    if (!cell) {
        return {};
    }
    return cell->formula ? "=" + cell->formula->Text() : ValueText(cell->constant);
}

void F1Book::SetEntryRC(int row, int col, const std::string& entry) {
    if (entry.empty()) {
        clearContent(row, col);
    } else if (entry.front() == '=' && entry.size() > 1) {
        SetFormulaRC(row, col, entry);
    } else if (const auto number = parseNumber(entry)) {
        SetNumberRC(row, col, *number);
    } else {
        SetTextRC(row, col, entry);
    }
}

Value F1Book::ValueRC(int row, int col) const {
    checkCell(row, col);
    return m_calc->CellValue(Sheet(), row, col);
}

// Formats.

std::string F1Book::NumberFormat() const {
    const Cell* cell = findCell(Row(), Col());
    return cell ? cell->format.numberFormat : std::string();
}

void F1Book::SetNumberFormat(const std::string& format) {
    formatSelection([&](CellFormat& f) { f.numberFormat = format; });
}

CellFont F1Book::GetFont() const {
    const Cell* cell = findCell(Row(), Col());
    return cell ? cell->format.font : CellFont{};
}

void F1Book::SetFont(const std::string& name, double size, bool bold, bool italic, bool underline,
                     bool strikeout, uint32_t color, bool outline, bool shadow) {
    if (name.empty() || size <= 0 || size > 409) {
        throw SheetError("A font needs a name and a size between 0 and 409 points.");
    }
    const CellFont font{name, size, bold, italic, underline, strikeout, color, outline, shadow};
    formatSelection([&](CellFormat& f) { f.font = font; });
}

void F1Book::SetFontColor(uint32_t color) {
    formatSelection([&](CellFormat& f) { f.font.color = color; });
}

Fill F1Book::GetPattern() const {
    const Cell* cell = findCell(Row(), Col());
    return cell ? cell->format.fill : Fill{};
}

void F1Book::SetPattern(int pattern, uint32_t foreground, uint32_t background) {
    if (pattern < 0 || pattern > 18) {
        throw SheetError("Pattern " + std::to_string(pattern) + " does not exist.");
    }
    formatSelection([&](CellFormat& f) { f.fill = {pattern, foreground, background}; });
}

void F1Book::SetBorder(int outline, int vertical, int horizontal, uint32_t color) {
    for (const int style : {outline, vertical, horizontal}) {
        if (style < 0 || style > 13) {
            throw SheetError("Border style " + std::to_string(style) + " does not exist.");
        }
    }
    const Area a = sheet().selection;
    for (int row = a.r1; row <= a.r2; ++row) {
        for (int col = a.c1; col <= a.c2; ++col) {
            Borders& b = cellForWrite(row, col).format.borders;
            b.left = col == a.c1 ? outline : vertical;
            b.right = col == a.c2 ? outline : vertical;
            b.top = row == a.r1 ? outline : horizontal;
            b.bottom = row == a.r2 ? outline : horizontal;
            b.color = color;
        }
    }
    changed(Change::Cells);
}

Borders F1Book::GetBorder() const {
    const Cell* cell = findCell(Row(), Col());
    return cell ? cell->format.borders : Borders{};
}

bool F1Book::Locked() const {
    const Cell* cell = findCell(Row(), Col());
    return cell ? cell->format.locked : true;
}

void F1Book::SetProtection(bool locked, bool hidden) {
    formatSelection([&](CellFormat& f) {
        f.locked = locked;
        f.hidden = hidden;
    });
}

bool F1Book::EnableProtection() const {
    return sheet().protection;
}

void F1Book::SetEnableProtection(bool enable) {
    sheet().protection = enable;
    changed(Change::Layout);
}

// Size and extent.

int F1Book::MaxRow() const {
    return sheet().maxRow;
}

void F1Book::SetMaxRow(int rows) {
    if (rows < 1 || rows > MaxSheetRows) {
        throw SheetError("A sheet has between 1 and " + std::to_string(MaxSheetRows) + " rows.");
    }
    Worksheet& s = sheet();
    s.maxRow = rows;
    std::erase_if(s.cells, [&](const auto& entry) { return entry.first.first > rows; });
    SetActiveCell(std::min(s.row, rows), s.col);
    changed(Change::Cells);
}

int F1Book::MaxCol() const {
    return sheet().maxCol;
}

void F1Book::SetMaxCol(int cols) {
    if (cols < 1 || cols > DefaultMaxCol) {
        throw SheetError("A sheet has between 1 and " + std::to_string(DefaultMaxCol) +
                         " columns.");
    }
    Worksheet& s = sheet();
    s.maxCol = cols;
    std::erase_if(s.cells, [&](const auto& entry) { return entry.first.second > cols; });
    SetActiveCell(s.row, std::min(s.col, cols));
    changed(Change::Cells);
}

int F1Book::LastRow() const {
    const auto& cells = sheet().cells;
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        if (it->second.HasContent()) {
            return it->first.first;
        }
    }
    return 0;
}

int F1Book::LastCol() const {
    int last = 0;
    for (const auto& [key, cell] : sheet().cells) {
        if (cell.HasContent()) {
            last = std::max(last, key.second);
        }
    }
    return last;
}

int F1Book::LastColForRow(int row) const {
    int last = 0;
    forEachInArea(sheet().cells, Area{row, 1, row, MaxCol()}, [&](auto it) {
        if (it->second.HasContent()) {
            last = it->first.second;
        }
    });
    return last;
}

// Columns.

int F1Book::ColWidth(int col) const {
    checkCell(1, col);
    const auto& widths = sheet().colWidths;
    const auto it = widths.find(col);
    return it == widths.end() ? DefaultColWidth : it->second;
}

void F1Book::SetColWidth(int col, int width) {
    checkCell(1, col);
    if (width < 0 || width > 65535) {
        throw SheetError("A column width lies between 0 and 65535.");
    }
    auto& widths = sheet().colWidths;
    if (const auto it = widths.find(col); it != widths.end() && it->second == width) {
        return; // nothing changes
    }
    widths[col] = width;
    changed(Change::Layout);
}

bool F1Book::ColHidden(int col) const {
    checkCell(1, col);
    return sheet().hiddenCols.contains(col);
}

void F1Book::SetColHidden(int col, bool hidden) {
    checkCell(1, col);
    if (sheet().hiddenCols.contains(col) == hidden) {
        return; // nothing changes
    }
    if (hidden) {
        sheet().hiddenCols.insert(col);
    } else {
        sheet().hiddenCols.erase(col);
    }
    changed(Change::Layout);
}

std::string F1Book::ColText(int col) const {
    checkCell(1, col);
    const auto& texts = sheet().colTexts;
    const auto it = texts.find(col);
    return it == texts.end() ? std::string() : it->second;
}

void F1Book::SetColText(int col, const std::string& text) {
    checkCell(1, col);
    if (ColText(col) == text) {
        return; // nothing changes
    }
    if (text.empty()) {
        sheet().colTexts.erase(col);
    } else {
        sheet().colTexts[col] = text;
    }
    changed(Change::Layout);
}

void F1Book::SetColWidthAuto(int r1, int c1, int r2, int c2, bool) {
    checkCell(r1, c1);
    checkCell(r2, c2);
    std::map<int, double> longest; // in characters of the standard font
    forEachInArea(
        sheet().cells, Area{std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)},
        [&](auto it) {
            // A text of several lines needs the room of its longest line, and a text in a font
            // larger than the standard one the more room.
            const std::string text = shownText(it->second, it->first.first, it->first.second);
            size_t length = 0;
            for (size_t start = 0; start <= text.size();) {
                const size_t end = std::min(text.find('\n', start), text.size());
                length = std::max(length, end - start);
                start = end + 1;
            }
            const double scale = std::max(1.0, it->second.format.font.size / CellFont{}.size);
            longest[it->first.second] =
                std::max(longest[it->first.second], std::ceil(double(length) * scale));
        });
    for (const auto& [col, length] : longest) {
        if (length > 0) {
            sheet().colWidths[col] = static_cast<int>(std::min((length + 1) * 256, 65535.0));
        }
    }
    changed(Change::Layout);
}

// Selection.

void F1Book::SetSelection(int r1, int c1, int r2, int c2) {
    checkCell(r1, c1);
    checkCell(r2, c2);
    Worksheet& s = sheet();
    s.selection = {std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
    if (!s.selection.Contains(s.row, s.col)) {
        s.row = s.selection.r1;
        s.col = s.selection.c1;
    }
    changed(Change::Selection);
}

std::string F1Book::Selection() const {
    return AreaText(sheet().selection);
}

void F1Book::SetSelection(std::string_view selection) {
    const size_t colon = selection.find(':');
    const auto first = ParseCellRef(selection.substr(0, colon));
    const auto last =
        colon == std::string_view::npos ? first : ParseCellRef(selection.substr(colon + 1));
    if (!first || !last) {
        throw SheetError("\"" + std::string(selection) + "\" is no cell range.");
    }
    SetSelection(first->row, first->col, last->row, last->col);
}

Area F1Book::SelectionArea() const {
    return sheet().selection;
}

void F1Book::EditClear(ClearType type) {
    const Area area = sheet().selection;
    if (type != ClearType::Formats) {
        checkWritable(area);
    }
    auto& cells = sheet().cells;
    std::vector<CellKey> emptied;
    forEachInArea(cells, area, [&](auto it) {
        Cell& cell = it->second;
        if (type != ClearType::Values) {
            cell.format = CellFormat{};
        }
        if (type != ClearType::Formats) {
            cell.constant = {};
            cell.formula.reset();
        }
        if (!cell.HasContent() && cell.format == CellFormat{}) {
            emptied.push_back(it->first);
        }
    });
    for (const CellKey& key : emptied) {
        cells.erase(key);
    }
    changed(Change::Cells);
}

// Names.

std::string F1Book::DefinedName(const std::string& name) const {
    const auto it = m_book.names.find(NameKey(name));
    return it == m_book.names.end() ? std::string() : it->second.text;
}

void F1Book::SetDefinedName(const std::string& name, const std::string& text) {
    if (!validName(name)) {
        throw SheetError("\"" + name + "\" is no valid name.");
    }
    if (text.empty()) {
        m_book.names.erase(NameKey(name));
    } else {
        const ::sheet::Formula parsed = ::sheet::Formula::Parse(text);
        auto [it, added] = m_book.names.try_emplace(NameKey(name), sheet::DefinedName{name, {}, 1});
        it->second.text = parsed.Text();
        it->second.sheet = Sheet();
    }
    changed(Change::Cells);
}

// Sorting.

void F1Book::Sort3(int r1, int c1, int r2, int c2, bool sortByRows, int key1, int key2, int key3) {
    checkCell(r1, c1);
    checkCell(r2, c2);
    const Area area{std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
    struct Key {
        int index;
        bool descending;
    };
    std::vector<Key> keys;
    for (const int key : {key1, key2, key3}) {
        if (key == 0) {
            continue;
        }
        const int index = std::abs(key);
        const bool inside = sortByRows ? index >= area.c1 && index <= area.c2
                                       : index >= area.r1 && index <= area.r2;
        if (!inside) {
            throw SheetError("The sort key " + std::to_string(key) + " lies outside the range.");
        }
        keys.push_back({index, key < 0});
    }
    checkWritable(area);
    if (keys.empty()) {
        return;
    }
    const int first = sortByRows ? area.r1 : area.c1;
    const int count = (sortByRows ? area.r2 : area.c2) - first + 1;
    std::vector<std::vector<Value>> values(count);
    for (int line = 0; line < count; ++line) {
        for (const Key& key : keys) {
            values[line].push_back(sortByRows ? ValueRC(first + line, key.index)
                                              : ValueRC(key.index, first + line));
        }
    }
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(order, [&](int a, int b) {
        for (size_t k = 0; k < keys.size(); ++k) {
            const Value& x = values[a][k];
            const Value& y = values[b][k];
            const bool xEmpty = std::holds_alternative<std::monostate>(x);
            const bool yEmpty = std::holds_alternative<std::monostate>(y);
            if (xEmpty || yEmpty) {
                if (xEmpty != yEmpty) {
                    return yEmpty;
                }
                continue;
            }
            const int c = compareKeys(x, y);
            if (c != 0) {
                return keys[k].descending ? c > 0 : c < 0;
            }
        }
        return false;
    });
    std::vector<int> target(count); // new line of each old line
    for (int i = 0; i < count; ++i) {
        target[order[i]] = first + i;
    }
    auto& cells = sheet().cells;
    std::vector<std::pair<CellKey, Cell>> taken;
    forEachInArea(cells, area,
                  [&](auto it) { taken.emplace_back(it->first, std::move(it->second)); });
    for (const auto& [key, cell] : taken) {
        cells.erase(key);
    }
    for (auto& [key, cell] : taken) {
        const int oldLine = sortByRows ? key.first : key.second;
        const int shift = target[oldLine - first] - oldLine;
        const CellKey moved = sortByRows ? CellKey{key.first + shift, key.second}
                                         : CellKey{key.first, key.second + shift};
        if (cell.formula && shift != 0) {
            cell.formula = cell.formula->Moved(sortByRows ? shift : 0, sortByRows ? 0 : shift);
        }
        cells[moved] = std::move(cell);
    }
    changed(Change::Cells);
}

// Clipboard.

std::string F1Book::Clip() const {
    const Area a = sheet().selection;
    std::string text;
    for (int row = a.r1; row <= a.r2; ++row) {
        if (row > a.r1) {
            text += "\r\n";
        }
        for (int col = a.c1; col <= a.c2; ++col) {
            if (col > a.c1) {
                text += '\t';
            }
            text += TextRC(row, col);
        }
    }
    return text;
}

void F1Book::SetClip(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        std::string line =
            text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::vector<std::string>& fields = rows.emplace_back();
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            fields.push_back(
                line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) {
                break;
            }
            start = tab + 1;
        }
        begin = end == std::string::npos ? text.size() : end + 1;
    }
    if (rows.empty()) {
        return;
    }
    size_t width = 0;
    for (const auto& fields : rows) {
        width = std::max(width, fields.size());
    }
    const Area from = sheet().selection;
    const Area area{from.r1, from.c1, from.r1 + static_cast<int>(rows.size()) - 1,
                    from.c1 + static_cast<int>(width) - 1};
    if (area.r2 > MaxRow() || area.c2 > MaxCol()) {
        throw SheetError("The pasted cells do not fit on the sheet.");
    }
    checkWritable(area);
    // Every formula parses before any cell changes.
    std::vector<std::optional<::sheet::Formula>> formulas;
    for (const auto& fields : rows) {
        for (const std::string& field : fields) {
            formulas.push_back(field.size() > 1 && field.front() == '='
                                   ? std::optional<::sheet::Formula>(::sheet::Formula::Parse(field))
                                   : std::nullopt);
        }
    }
    size_t next = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c, ++next) {
            const int row = area.r1 + static_cast<int>(r);
            const int col = area.c1 + static_cast<int>(c);
            const std::string& field = rows[r][c];
            if (formulas[next]) {
                setContent(row, col, {}, formulas[next]);
            } else {
                SetEntryRC(row, col, field);
            }
        }
    }
    SetSelection(area.r1, area.c1, area.r2, area.c2);
}

std::string F1Book::ClipHtml() const {
    const Area a = sheet().selection;
    std::string html = "<table>";
    for (int row = a.r1; row <= a.r2; ++row) {
        html += "<tr>";
        for (int col = a.c1; col <= a.c2; ++col) {
            html += "<td>" + markupEscaped(TextRC(row, col)) + "</td>";
        }
        html += "</tr>";
    }
    return html + "</table>";
}

void F1Book::SetClipboard(std::shared_ptr<Clipboard> clipboard) {
    m_clipboard = clipboard ? std::move(clipboard) : std::make_shared<MemoryClipboard>();
}

void F1Book::ClearClipboard() {
    m_clipboard->Clear();
}

void F1Book::EditCopy() {
    m_clipboard->SetContents(Clip() + "\r\n", ClipHtml());
}

void F1Book::EditPaste() {
    SetClip(m_clipboard->Text());
}

// Files.

void F1Book::Read(const std::string& path) {
    Workbook book = ReadBookFile(path);
    m_book = std::move(book);
    changed(Change::Sheets);
}

void F1Book::Write(const std::string& path, FileType type) const {
    switch (type) {
    case FileType::Native:
        WriteBookFile(m_book, path);
        return;
    case FileType::Excel:
        WriteXlsxFile(m_book, path, [this](int sheetNo, int row, int col) {
            return m_calc->CellValue(sheetNo, row, col);
        });
        return;
    }
    throw SheetError("File type " + std::to_string(static_cast<int>(type)) + " cannot be written.");
}

void F1Book::SetChangeListener(std::function<void(Change)> listener) {
    m_listener = std::move(listener);
}

// Helpers.

Worksheet& F1Book::sheet() {
    return m_book.sheets[m_book.current - 1];
}
const Worksheet& F1Book::sheet() const {
    return m_book.sheets[m_book.current - 1];
}

const Cell* F1Book::findCell(int row, int col) const {
    const auto& cells = sheet().cells;
    const auto it = cells.find({row, col});
    return it == cells.end() ? nullptr : &it->second;
}

Cell& F1Book::cellForWrite(int row, int col) {
    return sheet().cells[{row, col}];
}

void F1Book::checkCell(int row, int col) const {
    if (row < 1 || row > MaxRow()) {
        throw SheetError("Row " + std::to_string(row) + " lies outside the sheet.");
    }
    if (col < 1 || col > MaxCol()) {
        throw SheetError("Column " + std::to_string(col) + " lies outside the sheet.");
    }
}

// With protection on, every cell of the area must be unlocked; cells never formatted are locked.
void F1Book::checkWritable(const Area& area) const {
    if (!sheet().protection) {
        return;
    }
    long long unlocked = 0;
    forEachInArea(sheet().cells, area,
                  [&](auto it) { unlocked += it->second.format.locked ? 0 : 1; });
    const long long all = static_cast<long long>(area.r2 - area.r1 + 1) * (area.c2 - area.c1 + 1);
    if (unlocked != all) {
        throw SheetError(LockedCellMessage);
    }
}

void F1Book::setContent(int row, int col, Value constant, std::optional<::sheet::Formula> formula) {
    checkCell(row, col);
    checkWritable({row, col, row, col});
    Cell& cell = cellForWrite(row, col);
    cell.constant = std::move(constant);
    cell.formula = std::move(formula);
    changed(Change::Cells);
}

void F1Book::clearContent(int row, int col) {
    checkCell(row, col);
    checkWritable({row, col, row, col});
    auto& cells = sheet().cells;
    const auto it = cells.find({row, col});
    if (it == cells.end()) {
        return;
    }
    it->second.constant = {};
    it->second.formula.reset();
    if (it->second.format == CellFormat{}) {
        cells.erase(it);
    }
    changed(Change::Cells);
}

template <typename Edit> void F1Book::formatSelection(Edit edit) {
    const Area a = sheet().selection;
    for (int row = a.r1; row <= a.r2; ++row) {
        for (int col = a.c1; col <= a.c2; ++col) {
            edit(cellForWrite(row, col).format);
        }
    }
    changed(Change::Cells);
}

std::string F1Book::shownText(const Cell& cell, int row, int col) const {
    const Value value = cell.formula ? m_calc->CellValue(Sheet(), row, col) : cell.constant;
    if (const auto* number = std::get_if<double>(&value)) {
        return FormatNumber(*number, cell.format.numberFormat);
    }
    return ValueText(value);
}

void F1Book::changed(Change change) {
    if (change == Change::Cells || change == Change::Sheets) {
        m_calc->Invalidate();
    }
    if (m_listener) {
        m_listener(change);
    }
}

} // namespace sheet
