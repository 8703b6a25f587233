/*
 * Keeps a table of cells, with the header row and header column stored at index 0, and changes it
 * by two routes. Setters called by code go through forTargets, which reaches the cursor's cell or
 * the block, clipped to the grid. A user's click, edit or choice names its cell, moves the active
 * cell there first and stops if a LeaveCell handler cancels. The cursor and the active cell are
 * separate positions. Changes to cells, sizes and hidden flags end in updated(), which fires
 * Updated or, while redrawing is off, notes that it is owed.
 */
#include "platform/grid/Spread.h"

#include <algorithm>
#include <utility>

namespace grid {

namespace {

// The comparison is by exact spelling: "", "0", "False" and "false" give "0", while "FALSE" or
// "no" gives "1". Check box cells thus hold just two texts, which UserClick and the printer
// compare with "1".
std::string checkValue(const std::string& text) {
    const bool unchecked = text.empty() || text == "0" || text == "False" || text == "false";
    return unchecked ? "0" : "1";
}

constexpr double DefaultColWidth = 8.43;

// CellAt returns a reference, so a place outside the grid needs a cell that outlives the call;
// this one is shared and stays blank.
const Spread::Cell& emptyCell() {
    static const Spread::Cell cell;
    return cell;
}

} // namespace

Spread::Spread() {
    // Without this the vectors would be empty and MaxRows() would be -1. Size 0 by 0 still stores
    // one cell, the corner of the header row and header column.
    resize(0, 0);
}

// Cells inside both the old and the new size keep their contents; shrinking drops the rest, and
// growing again brings back blank cells. The cursor is left where it is, even if it now lies
// outside. Each vector gets one element more than the count, for index 0.
void Spread::resize(int32_t rows, int32_t cols) {
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    m_cells.resize(std::size_t(rows) + 1);
    for (auto& row : m_cells)
        row.resize(std::size_t(cols) + 1);
    m_rowHidden.resize(std::size_t(rows) + 1, false);
    m_colHidden.resize(std::size_t(cols) + 1, false);
    m_colWidths.resize(std::size_t(cols) + 1);
    updated();
}

void Spread::updated() {
    if (!m_redraw) {
        // However many changes arrive while redrawing is off, one flag remembers them, so a single
        // Updated follows.
        m_missedUpdate = true;
        return;
    }
    Updated.fire();
}

void Spread::SetReDraw(bool on) {
    m_redraw = on;
    // The test of on comes first, so switching redrawing off again does not lose an owed update.
    // The exchange clears the flag before the handlers run.
    if (on && std::exchange(m_missedUpdate, false))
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

// SetCol and SetRow accept any number, so the cursor may lie outside the grid; callers must test
// for null. The pointer holds only until the grid is resized.
const Spread::Cell* Spread::current() const {
    return contains(m_col, m_row) ? &m_cells[std::size_t(m_row)][std::size_t(m_col)] : nullptr;
}

const Spread::Cell& Spread::CellAt(int32_t col, int32_t row) const {
    return contains(col, row) ? m_cells[std::size_t(row)][std::size_t(col)] : emptyCell();
}

// Applies a change to the current cell, or to every cell of the block in block mode.
template <typename F> void Spread::forTargets(F&& change) {
    // The two corners may come in either order: Row 5 with Row2 2 covers rows 2 to 5.
    const int32_t col1 = m_blockMode ? std::min(m_col, m_col2) : m_col;
    const int32_t col2 = m_blockMode ? std::max(m_col, m_col2) : m_col;
    const int32_t row1 = m_blockMode ? std::min(m_row, m_row2) : m_row;
    const int32_t row2 = m_blockMode ? std::max(m_row, m_row2) : m_row;
    // Clipping also covers a single cell outside the grid: with row -1 the loop would run from 0
    // to -1, so nothing is changed. Updated is still raised or noted then.
    for (int32_t r = std::max(row1, 0); r <= std::min(row2, MaxRows()); ++r)
        for (int32_t c = std::max(col1, 0); c <= std::min(col2, MaxCols()); ++c)
            change(m_cells[std::size_t(r)][std::size_t(c)]);
    updated();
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
        // Text already in the cell must become "1" or "0" as well, because SetText converts only
        // what is written after the type is set. The old text is not kept: "abc" becomes "1" and
        // stays so if the type changes back.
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

std::optional<uint32_t> Spread::ForeColor() const {
    const Cell* cell = current();
    return cell ? cell->foreColor : std::nullopt;
}

void Spread::SetForeColor(uint32_t color) {
    forTargets([&](Cell& cell) { cell.foreColor = color; });
}

bool Spread::Lock() const {
    const Cell* cell = current();
    return cell && cell->locked;
}

void Spread::SetLock(bool locked) {
    forTargets([&](Cell& cell) { cell.locked = locked; });
}

std::string Spread::TypeComboBoxList() const {
    const Cell* cell = current();
    return cell ? cell->comboList : std::string();
}

void Spread::SetTypeComboBoxList(const std::string& items) {
    forTargets([&](Cell& cell) { cell.comboList = items; });
}

int32_t Spread::TypeMaxEditLen() const {
    const Cell* cell = current();
    return cell ? cell->maxEditLen : 0;
}

void Spread::SetTypeMaxEditLen(int32_t length) {
    forTargets([&](Cell& cell) { cell.maxEditLen = std::max(length, 0); });
}

std::string Spread::TypeButtonPicture() const {
    const Cell* cell = current();
    return cell ? cell->buttonPicture : std::string();
}

void Spread::SetTypeButtonPicture(const std::string& path) {
    forTargets([&](Cell& cell) { cell.buttonPicture = path; });
}

void Spread::DrawBorder() {
    // Outline is turned into the four side bits before it is stored, so readers of a cell's
    // borders need to test only those. In block mode each cell gets these sides, not just the edge
    // of the block.
    const int16_t sides = (m_borderType & BorderOutline)
                              ? int16_t(BorderLeft | BorderRight | BorderTop | BorderBottom)
                              : int16_t(m_borderType & 15);
    const bool solid = m_borderStyle == BorderSolid;
    forTargets([&](Cell& cell) {
        // Sides that are not named keep their state: clearing the left side (1) of a cell with all
        // four (15) leaves 14. The cell has one border colour, so drawing one side also recolours
        // the sides drawn before.
        cell.borders = solid ? int16_t(cell.borders | sides) : int16_t(cell.borders & ~sides);
        if (solid)
            cell.borderColor = m_borderColor;
    });
}

// A column outside the grid also gets the default width; HasColWidth tells a set width from this
// fallback.
double Spread::ColWidth(int32_t col) const {
    return HasColWidth(col) ? *m_colWidths[std::size_t(col)] : DefaultColWidth;
}

bool Spread::HasColWidth(int32_t col) const {
    return col >= 0 && std::size_t(col) < m_colWidths.size() &&
           m_colWidths[std::size_t(col)].has_value();
}

void Spread::SetColWidth(int32_t col, double width) {
    if (col < 0 || std::size_t(col) >= m_colWidths.size())
        return;
    m_colWidths[std::size_t(col)] = std::max(width, 0.0);
    updated();
}

// Takes the longest text in the column, the header row and hidden rows included, and adds one
// character: a longest text of 11 gives 12. A button counts by its caption. A column without text
// keeps its present width.
double Spread::MaxTextColWidth(int32_t col) const {
    std::size_t longest = 0;
    for (int32_t row = 0; row <= MaxRows(); ++row) {
        const Cell& cell = CellAt(col, row);
        longest =
            std::max(longest, (cell.type == CellType::Button ? cell.buttonText : cell.text).size());
    }
    return longest == 0 ? ColWidth(col) : double(longest) + 1;
}

void Spread::SetTopRow(int32_t row) {
    // std::clamp needs a lower bound no greater than the upper one, so the upper bound is at least
    // 1 even when the grid has no data rows.
    m_topRow = std::clamp(row, 1, std::max(MaxRows(), 1));
    updated();
}

void Spread::SetVisibleRows(int32_t rows) {
    m_visibleRows = std::max(rows, 1);
}

// The window is half open: with top row 5 and 24 visible rows, rows 5 to 28 qualify. The top row
// is at least 1, so the header row is never reported as visible.
bool Spread::IsCellVisible(int32_t col, int32_t row) const {
    return contains(col, row) && row >= m_topRow && row < m_topRow + m_visibleRows &&
           !IsRowHidden(row) && !IsColHidden(col);
}

Spread::CellPlace Spread::GetCellPos(int32_t col, int32_t row) const {
    CellPlace place;
    for (int32_t c = 0; c < col && c <= MaxCols(); ++c)
        if (!IsColHidden(c))
            place.x += int32_t(ColWidth(c) * TwipsPerCharacter);
    place.y = (row - m_topRow + 1) * RowHeightTwips; // below the header row
    place.width = int32_t(ColWidth(col) * TwipsPerCharacter);
    place.height = RowHeightTwips;
    return place;
}

void Spread::ClearBlock() {
    // A new Cell also resets the type to Edit and removes the lock. Column widths and hidden flags
    // are kept outside the cells and stay as they are.
    forTargets([](Cell& cell) { cell = Cell{}; });
}

void Spread::setFlag(std::vector<bool>& flags, int32_t index, bool on) {
    if (index < 0 || std::size_t(index) >= flags.size())
        return;
    flags[std::size_t(index)] = on;
    updated();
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
    updated();
}

// --- the user's actions

void Spread::UserMoveTo(int32_t col, int32_t row) {
    if (col == m_activeCol && row == m_activeRow)
        return;
    bool cancel = false;
    // Handlers run before the move and still find the old active cell. They answer through cancel,
    // which is passed by reference.
    LeaveCell.fire(m_activeCol, m_activeRow, col, row, cancel);
    if (!cancel)
        SetActiveCell(col, row);
}

void Spread::UserClick(int32_t col, int32_t row) {
    if (!contains(col, row))
        return;
    UserMoveTo(col, row);
    // UserMoveTo returns nothing, so a cancelled move shows only in the active cell not having
    // arrived.
    if (m_activeCol != col || m_activeRow != row)
        return; // the move was cancelled
    Click.fire(col, row);
    Cell& cell = m_cells[std::size_t(row)][std::size_t(col)];
    if (cell.type == CellType::CheckBox) {
        // The new value is stored and the view told before ButtonClicked, so a handler that reads
        // the cell finds the state it is passed.
        cell.text = cell.text == "1" ? "0" : "1";
        updated();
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
    if (!contains(col, row) || CellAt(col, row).locked)
        return;
    const CellType type = CellAt(col, row).type;
    // These two types change through UserClick, so typed text is refused before the active cell
    // moves.
    if (type == CellType::Button || type == CellType::CheckBox)
        return;
    UserMoveTo(col, row);
    if (m_activeCol != col || m_activeRow != row)
        return;
    m_cells[std::size_t(row)][std::size_t(col)].text = text;
    updated();
    Change.fire(col, row);
}

void Spread::UserChoose(int32_t col, int32_t row, const std::string& text) {
    if (!contains(col, row) || CellAt(col, row).locked ||
        CellAt(col, row).type != CellType::ComboBox)
        return;
    UserMoveTo(col, row);
    if (m_activeCol != col || m_activeRow != row)
        return;
    Cell& cell = m_cells[std::size_t(row)][std::size_t(col)];
    // Compared before the text is overwritten. Choosing the same item again raises no Change, but
    // ComboCloseUp still follows with false.
    const bool changed = cell.text != text;
    cell.text = text;
    updated();
    if (changed)
        Change.fire(col, row);
    ComboCloseUp.fire(col, row, changed);
}

void Spread::UserRightClick(int32_t kind, int32_t col, int32_t row, int32_t x, int32_t y) {
    RightClick.fire(kind, col, row, x, y);
}

int16_t Spread::UserKeyDown(int16_t keyCode, int16_t shift) {
    // Handlers get references to the local copies, so a key code they change is what the caller
    // receives; a changed shift value goes no further.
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
