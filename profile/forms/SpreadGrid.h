// TSpreadGrid: the spreadsheet grid of a composition group's page and of the groups window's
// pattern page: fixed header row and column, cells that hold texts, numbers or formulas (named in
// A1 style, evaluated by the workbook of platform/sheet and shown with "%.2f"), a rule that says
// which cells may be edited, and a validation of every edit that may refuse it (the old text then
// stays) or rewrite its text. Its Tag holds what the grid stands for (a group's identity).
#pragma once

#include <QTableWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace sheet {
class F1Book;
}

namespace profile {

class TSpreadGrid : public QTableWidget {
public:
    using CanEditCell = std::function<bool(int row, int col)>;
    // col, row, the edited text (may be rewritten), valid (false refuses the edit).
    using CellValidate = std::function<void(int col, int row, std::string& value, bool& valid)>;

    explicit TSpreadGrid(QWidget* parent = nullptr);
    ~TSpreadGrid() override;

    int ColCount() const { return columnCount(); }
    void SetColCount(int count);
    int RowCount() const { return rowCount(); }
    void SetRowCount(int count);

    // The text entered in a cell: a text, a number or a formula ("=B12/B9").
    void SetCell(int row, int col, const std::string& entry);
    std::string Entry(int row, int col) const;
    // What the cell shows: its text, its number (or a formula's) written with "%.2f".
    std::string Shown(int row, int col) const;
    double Number(int row, int col) const;
    // The A1 name of a cell ("B12" for row 11, column 1).
    static std::string CellName(int row, int col);

    CanEditCell OnCanEditCell;
    CellValidate OnCellValidate;
    uintptr_t Tag = 0;

    // An edit as the user makes it: the rule, the validation, then the cell and the formulas.
    // False when the edit was refused.
    bool EditCell(int row, int col, const std::string& text);
    // Recomputes every formula and shows the results.
    void Recalc();

private:
    void refresh();
    void store(int row, int col, const std::string& entry);
    void onItemChanged(QTableWidgetItem* item);

    std::unique_ptr<sheet::F1Book> m_book;
    bool m_refreshing = false;
    std::set<std::pair<int, int>> m_wholeCells; // (row, col) entered as whole numbers
};

} // namespace profile
