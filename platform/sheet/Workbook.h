// The data of a workbook: its sheets with their cells, column layout, protection, active cell and
// selection, the current sheet and the defined names. F1Book works on it; the file readers and
// writers take it whole. Colours are the component's colour values, 0x00BBGGRR (255 is red).
#pragma once

#include "platform/sheet/CellRef.h"
#include "platform/sheet/Formula.h"
#include "platform/sheet/Value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sheet {

constexpr int DefaultMaxRow = 16384;
constexpr int DefaultMaxCol = 256;
constexpr int MaxSheetRows = 65536;
constexpr int DefaultColWidth = 2304; // in 1/256 of a character: 9 characters

struct CellFont {
    std::string name = "Arial";
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    uint32_t color = 0;
    bool outline = false;
    bool shadow = false;

    bool operator==(const CellFont&) const = default;
};

// A cell's pattern: 0 none, 1 solid in the foreground colour; other patterns are kept and shown
// as solid.
struct Fill {
    int pattern = 0;
    uint32_t foreground = 0;
    uint32_t background = 0xFFFFFF;

    bool operator==(const Fill&) const = default;
};

// A cell's edges: line styles (0 none, 1 thin, 2 medium, ...) in one colour.
struct Borders {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    uint32_t color = 0;

    bool Any() const { return left || right || top || bottom; }
    bool operator==(const Borders&) const = default;
};

struct CellFormat {
    std::string numberFormat; // empty is General
    CellFont font;
    Fill fill;
    Borders borders;
    bool locked = true;
    bool hidden = false; // the formula is hidden while the sheet is protected

    bool operator==(const CellFormat&) const = default;
};

struct Cell {
    Value constant; // a number or a text when the cell holds no formula
    std::optional<Formula> formula;
    CellFormat format;

    bool HasContent() const { return formula || !std::holds_alternative<std::monostate>(constant); }
};

using CellKey = std::pair<int, int>; // (row, col)

struct Worksheet {
    std::string name;
    std::map<CellKey, Cell> cells; // also cells that hold only a format
    std::map<int, int> colWidths;  // columns with a width of their own
    std::set<int> hiddenCols;
    std::map<int, std::string> colTexts; // column headings of their own
    bool protection = false;
    bool selected = false; // in the group of selected sheets; not written to files
    int maxRow = DefaultMaxRow;
    int maxCol = DefaultMaxCol;
    int row = 1; // the active cell
    int col = 1;
    Area selection;
};

struct DefinedName {
    std::string name; // as first written; names are found ignoring letter case
    std::string text; // reference or formula text without "="
    int sheet = 1;    // the sheet that was current when it was set
};

struct Workbook {
    std::vector<Worksheet> sheets; // sheet n is sheets[n - 1]
    int current = 1;
    std::map<std::string, DefinedName> names; // by upper-case name

    // One sheet named "Sheet1".
    static Workbook Empty();
};

// The upper-case key of a defined name.
std::string NameKey(std::string_view name);

} // namespace sheet
