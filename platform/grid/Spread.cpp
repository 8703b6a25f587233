#include "platform/grid/Spread.h"

#include <algorithm>

namespace grid {

namespace {

std::string checkValue(const std::string& text) {
    const bool unchecked = text.empty() || text == "0" || text == "False" || text == "false";
    return unchecked ? "0" : "1";
}

const Spread::Cell& emptyCell() {
    static const Spread::Cell cell;
    return cell;
}

} // namespace

Spread::Spread() {
    resize(0, 0);
}

void Spread::resize(int32_t rows, int32_t cols) {
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    m_cells.resize(std::size_t(rows) + 1);
    for (auto& row : m_cells)
        row.resize(std::size_t(cols) + 1);
    m_rowHidden.resize(std::size_t(rows) + 1, false);
    m_colHidden.resize(std::size_t(cols) + 1, false);
    Updated.fire();
}

void Spread::SetMaxRows(int32_t rows) {
    resize(rows, MaxCols());
}

void Spread::SetMaxCols(int32_t cols) {
    resize(MaxRows(), cols);
}

bool Spread::contains(int32_t col, int32_t row) const {
    return col >= 0 && row >= 0 && col <= MaxCols() && row <= MaxRows();
}

const Spread::Cell* Spread::current() const {
    return contains(m_col, m_row) ? &m_cells[std::size_t(m_row)][std::size_t(m_col)] : nullptr;
}

const Spread::Cell& Spread::CellAt(int32_t col, int32_t row) const {
    return contains(col, row) ? m_cells[std::size_t(row)][std::size_t(col)] : emptyCell();
}

// Applies a change to the current cell, or to every cell of the block in block mode.
template <typename F> void Spread::forTargets(F&& change) {
    const int32_t col1 = m_blockMode ? std::min(m_col, m_col2) : m_col;
    const int32_t col2 = m_blockMode ? std::max(m_col, m_col2) : m_col;
    const int32_t row1 = m_blockMode ? std::min(m_row, m_row2) : m_row;
    const int32_t row2 = m_blockMode ? std::max(m_row, m_row2) : m_row;
    for (int32_t r = std::max(row1, 0); r <= std::min(row2, MaxRows()); ++r)
        for (int32_t c = std::max(col1, 0); c <= std::min(col2, MaxCols()); ++c)
            change(m_cells[std::size_t(r)][std::size_t(c)]);
    Updated.fire();
}

std::string Spread::Text() const {
    const Cell* cell = current();
    return cell ? cell->text : std::string();
}

void Spread::SetText(const std::string& text) {
    forTargets(
        [&](Cell& cell) { cell.text = cell.type == CellType::CheckBox ? checkValue(text) : text; });
}

CellType Spread::GetCellType() const {
    const Cell* cell = current();
    return cell ? cell->type : CellType::Edit;
}

void Spread::SetCellType(CellType type) {
    forTargets([&](Cell& cell) {
        cell.type = type;
        if (type == CellType::CheckBox)
            cell.text = checkValue(cell.text);
    });
}

std::string Spread::TypeButtonText() const {
    const Cell* cell = current();
    return cell ? cell->buttonText : std::string();
}

void Spread::SetTypeButtonText(const std::string& text) {
    forTargets([&](Cell& cell) { cell.buttonText = text; });
}

uint32_t Spread::TypeButtonColor() const {
    const Cell* cell = current();
    return cell ? cell->buttonColor : DefaultButtonColor;
}

void Spread::SetTypeButtonColor(uint32_t color) {
    forTargets([&](Cell& cell) { cell.buttonColor = color; });
}

bool Spread::TypeCheckCenter() const {
    const Cell* cell = current();
    return cell && cell->checkCenter;
}

void Spread::SetTypeCheckCenter(bool centred) {
    forTargets([&](Cell& cell) { cell.checkCenter = centred; });
}

std::optional<uint32_t> Spread::BackColor() const {
    const Cell* cell = current();
    return cell ? cell->backColor : std::nullopt;
}

void Spread::SetBackColor(uint32_t color) {
    forTargets([&](Cell& cell) { cell.backColor = color; });
}

void Spread::ClearBlock() {
    forTargets([](Cell& cell) { cell = Cell{}; });
}

void Spread::setFlag(std::vector<bool>& flags, int32_t index, bool on) {
    if (index < 0 || std::size_t(index) >= flags.size())
        return;
    flags[std::size_t(index)] = on;
    Updated.fire();
}

bool Spread::IsRowHidden(int32_t row) const {
    return row >= 0 && row <= MaxRows() && m_rowHidden[std::size_t(row)];
}

bool Spread::IsColHidden(int32_t col) const {
    return col >= 0 && col <= MaxCols() && m_colHidden[std::size_t(col)];
}

bool Spread::RowHidden() const {
    return IsRowHidden(m_row);
}

void Spread::SetRowHidden(bool hidden) {
    setFlag(m_rowHidden, m_row, hidden);
}

bool Spread::ColHidden() const {
    return IsColHidden(m_col);
}

void Spread::SetColHidden(bool hidden) {
    setFlag(m_colHidden, m_col, hidden);
}

void Spread::SetActiveCell(int32_t col, int32_t row) {
    m_activeCol = col;
    m_activeRow = row;
    Updated.fire();
}

// --- the user's actions

void Spread::UserMoveTo(int32_t col, int32_t row) {
    if (col == m_activeCol && row == m_activeRow)
        return;
    bool cancel = false;
    LeaveCell.fire(m_activeCol, m_activeRow, col, row, cancel);
    if (!cancel)
        SetActiveCell(col, row);
}

void Spread::UserClick(int32_t col, int32_t row) {
    if (!contains(col, row))
        return;
    UserMoveTo(col, row);
    if (m_activeCol != col || m_activeRow != row)
        return; // the move was cancelled
    Click.fire(col, row);
    Cell& cell = m_cells[std::size_t(row)][std::size_t(col)];
    if (cell.type == CellType::CheckBox) {
        cell.text = cell.text == "1" ? "0" : "1";
        Updated.fire();
        ButtonClicked.fire(col, row, cell.text == "1" ? 1 : 0);
    } else if (cell.type == CellType::Button) {
        ButtonClicked.fire(col, row, 0);
    }
}

void Spread::UserDoubleClick(int32_t col, int32_t row) {
    if (contains(col, row))
        DblClick.fire(col, row);
}

void Spread::UserEdit(int32_t col, int32_t row, const std::string& text) {
    if (!contains(col, row) || CellAt(col, row).type != CellType::Edit)
        return;
    UserMoveTo(col, row);
    if (m_activeCol != col || m_activeRow != row)
        return;
    m_cells[std::size_t(row)][std::size_t(col)].text = text;
    Updated.fire();
    Change.fire(col, row);
}

int16_t Spread::UserKeyDown(int16_t keyCode, int16_t shift) {
    KeyDown.fire(keyCode, shift);
    return keyCode;
}

int16_t Spread::UserKeyPress(int16_t keyAscii) {
    KeyPress.fire(keyAscii);
    return keyAscii;
}

int16_t Spread::UserKeyUp(int16_t keyCode, int16_t shift) {
    KeyUp.fire(keyCode, shift);
    return keyCode;
}

} // namespace grid
