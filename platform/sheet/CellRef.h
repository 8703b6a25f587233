// A1 cell references as formulas and defined names write them: a column of one to three letters
// and a row number, each optionally fixed by "$". Rows and columns count from 1.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sheet {

constexpr int MaxRefColumn = 16384; // XFD, the last column a reference can name

// "A" for 1, "Z" for 26, "AA" for 27.
std::string ColumnLetters(int col);

struct CellRef {
    int row = 1;
    int col = 1;
    bool absRow = false;
    bool absCol = false;
};

// The reference a whole text names ("H5", "$I$2"); nothing for any other text.
std::optional<CellRef> ParseCellRef(std::string_view text);
std::string CellRefText(const CellRef& ref);

// A rectangle of cells, corners included, r1 <= r2 and c1 <= c2.
struct Area {
    int r1 = 1;
    int c1 = 1;
    int r2 = 1;
    int c2 = 1;

    bool Contains(int row, int col) const {
        return row >= r1 && row <= r2 && col >= c1 && col <= c2;
    }
    bool operator==(const Area&) const = default;
};

// "B2" for one cell, "B2:D5" for more.
std::string AreaText(const Area& area);

} // namespace sheet
