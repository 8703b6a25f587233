// The spreadsheet grid the document panel's scan list is, with the members named as the grid
// control names them. Cells are reached through a cell cursor (Col, Row) and read and written as
// text; row 0 is the header row, column 0 the row-header column, data counts from 1. A cell is an
// edit cell, a push button (caption and colour) or a check box whose value is "1" or "0". In
// block mode (Col, Row to Col2, Row2) the cell settings act on every cell of the block.
// Writes by code raise nothing; the User... members are the user's clicks, edits, moves and keys
// (the table view calls them) and raise the grid's events; a locked cell takes no edit of theirs.
// Colours are Windows colour values (0x00BBGGRR); a cursor outside the grid reads the empty text
// and writes nothing.
#pragma once

#include "platform/chart/EventList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace grid {

// Edit is a text cell; Number and Integer take decimal and whole numbers as text; ComboBox offers
// the items of its TypeComboBoxList and takes typed text as well.
enum class CellType { Edit, Button, CheckBox, Number, Integer, ComboBox };

// Sides of a cell border (CellBorderType): each bit one side, Outline all four.
inline constexpr int16_t BorderLeft = 1;
inline constexpr int16_t BorderRight = 2;
inline constexpr int16_t BorderTop = 4;
inline constexpr int16_t BorderBottom = 8;
inline constexpr int16_t BorderOutline = 16;
// Border line styles (CellBorderStyle): Solid draws, every other style leaves the side blank.
inline constexpr int16_t BorderSolid = 1;

inline constexpr uint32_t DefaultButtonColor = 0xC0C0C0; // light grey

class Spread {
public:
    Spread();

    // Size: data rows and columns, the header row and column besides.
    int32_t MaxRows() const { return int32_t(m_cells.size()) - 1; }
    void SetMaxRows(int32_t rows);
    int32_t MaxCols() const { return int32_t(m_colHidden.size()) - 1; }
    void SetMaxCols(int32_t cols);

    // The cell cursor.
    int32_t Col() const { return m_col; }
    void SetCol(int32_t col) { m_col = col; }
    int32_t Row() const { return m_row; }
    void SetRow(int32_t row) { m_row = row; }
    // The end corner of the block (block mode).
    int32_t Col2() const { return m_col2; }
    void SetCol2(int32_t col) { m_col2 = col; }
    int32_t Row2() const { return m_row2; }
    void SetRow2(int32_t row) { m_row2 = row; }
    bool BlockMode() const { return m_blockMode; }
    void SetBlockMode(bool on) { m_blockMode = on; }

    // The current cell's text; a check box reads "1" or "0" and takes "0", "", "False" as
    // unchecked and any other text as checked.
    std::string Text() const;
    void SetText(const std::string& text);
    std::string Value() const { return Text(); }
    void SetValue(const std::string& value) { SetText(value); }

    // Settings of the current cell (or the block).
    CellType GetCellType() const;
    void SetCellType(CellType type);
    std::string TypeButtonText() const;
    void SetTypeButtonText(const std::string& text);
    uint32_t TypeButtonColor() const;
    void SetTypeButtonColor(uint32_t color);
    bool TypeCheckCenter() const;
    void SetTypeCheckCenter(bool centred);
    // The back colour; none for the grid's own.
    std::optional<uint32_t> BackColor() const;
    void SetBackColor(uint32_t color);
    // The text colour; none for the grid's own.
    std::optional<uint32_t> ForeColor() const;
    void SetForeColor(uint32_t color);
    // A locked cell takes no edit of the user's.
    bool Lock() const;
    void SetLock(bool locked);
    // The items of a combo box cell, each followed by a tab ("a\tb\t").
    std::string TypeComboBoxList() const;
    void SetTypeComboBoxList(const std::string& items);
    // The longest text the user may type (0: no limit).
    int32_t TypeMaxEditLen() const;
    void SetTypeMaxEditLen(int32_t length);
    // The picture file of a button cell.
    std::string TypeButtonPicture() const;
    void SetTypeButtonPicture(const std::string& path);
    // The border settings that DrawBorder applies.
    int16_t CellBorderType() const { return m_borderType; }
    void SetCellBorderType(int16_t type) { m_borderType = type; }
    int16_t CellBorderStyle() const { return m_borderStyle; }
    void SetCellBorderStyle(int16_t style) { m_borderStyle = style; }
    uint32_t CellBorderColor() const { return m_borderColor; }
    void SetCellBorderColor(uint32_t color) { m_borderColor = color; }
    // Draws the border settings on the sides they name of the current cell (or the block): a
    // solid style draws those sides in the border colour, any other clears them.
    void DrawBorder();
    // Clears texts and settings of the block, or of the current cell outside block mode.
    void ClearBlock();

    // Column widths in characters of the grid's font; MaxTextColWidth fits the longest text of
    // the column. A column whose width was never set keeps the view's own.
    double ColWidth(int32_t col) const;
    void SetColWidth(int32_t col, double width);
    bool HasColWidth(int32_t col) const;
    double MaxTextColWidth(int32_t col) const;

    // Drawing: while ReDraw is off, changes are kept and shown once it is on again.
    bool ReDraw() const { return m_redraw; }
    void SetReDraw(bool on);

    // The view: the first data row shown and how many rows fit (the view tells the grid).
    int32_t TopRow() const { return m_topRow; }
    void SetTopRow(int32_t row);
    int32_t VisibleRows() const { return m_visibleRows; }
    void SetVisibleRows(int32_t rows);
    bool IsCellVisible(int32_t col, int32_t row) const;
    // The cell's place within the grid in twips, as the view draws it.
    struct CellPlace {
        int32_t x = 0, y = 0, width = 0, height = 0;
    };
    CellPlace GetCellPos(int32_t col, int32_t row) const;
    static constexpr int32_t RowHeightTwips = 255;
    static constexpr int32_t TwipsPerCharacter = 120;

    // Hidden flags of the cursor's row and column.
    bool RowHidden() const;
    void SetRowHidden(bool hidden);
    bool ColHidden() const;
    void SetColHidden(bool hidden);
    bool IsRowHidden(int32_t row) const;
    bool IsColHidden(int32_t col) const;

    // The cell with the keyboard focus; moved by code, no event.
    int32_t ActiveCol() const { return m_activeCol; }
    int32_t ActiveRow() const { return m_activeRow; }
    void SetActiveCell(int32_t col, int32_t row);
    bool EditMode() const { return m_editMode; }
    void SetEditMode(bool on) { m_editMode = on; }

    // A cell read without moving the cursor (the table view reads so).
    struct Cell {
        std::string text;
        CellType type = CellType::Edit;
        std::string buttonText;
        uint32_t buttonColor = DefaultButtonColor;
        bool checkCenter = false;
        std::optional<uint32_t> backColor;
        std::optional<uint32_t> foreColor;
        bool locked = false;
        std::string comboList;
        int32_t maxEditLen = 0;
        std::string buttonPicture;
        int16_t borders = 0; // the sides drawn (Border... bits, Outline as all four)
        uint32_t borderColor = 0;
    };
    const Cell& CellAt(int32_t col, int32_t row) const;

    // The user's actions. A click or an edit first moves the active cell there (LeaveCell; a
    // cancel stops the action); a check box then toggles, so ButtonClicked finds the new value.
    void UserMoveTo(int32_t col, int32_t row);
    void UserClick(int32_t col, int32_t row);
    void UserDoubleClick(int32_t col, int32_t row);
    void UserEdit(int32_t col, int32_t row, const std::string& text);
    // A choice in a combo box cell's list: the text, Change, then the list's close.
    void UserChoose(int32_t col, int32_t row, const std::string& text);
    // A right click (kind 0 a single click) at a place of the grid in twips.
    void UserRightClick(int32_t kind, int32_t col, int32_t row, int32_t x, int32_t y);
    // The key code (or character) the handlers leave: 0 when they consumed it.
    int16_t UserKeyDown(int16_t keyCode, int16_t shift);
    int16_t UserKeyPress(int16_t keyAscii);
    int16_t UserKeyUp(int16_t keyCode, int16_t shift);

    // Events of the grid.
    chart::EventList<int32_t, int32_t, int32_t> ButtonClicked; // col, row, state
    chart::EventList<int32_t, int32_t> Change;                 // col, row: a cell edited
    chart::EventList<int32_t, int32_t> Click;                  // col, row: a cell picked
    chart::EventList<int32_t, int32_t> DblClick;               // col, row
    // col, row, new col, new row, cancel
    chart::EventList<int32_t, int32_t, int32_t, int32_t, bool&> LeaveCell;
    chart::EventList<int16_t&, int16_t&> KeyDown;          // key code, shift
    chart::EventList<int16_t&> KeyPress;                   // character code
    chart::EventList<int16_t&, int16_t&> KeyUp;            // key code, shift
    chart::EventList<int32_t, int32_t, bool> ComboCloseUp; // col, row, choice changed
    chart::EventList<int32_t, int32_t, int32_t, int32_t, int32_t>
        RightClick; // kind, col, row, x, y

    // Any change of what is shown (for the table view), not an event of the grid.
    chart::EventList<> Updated;

private:
    bool contains(int32_t col, int32_t row) const;
    const Cell* current() const;
    template <typename F> void forTargets(F&& change);
    void resize(int32_t rows, int32_t cols);
    void setFlag(std::vector<bool>& flags, int32_t index, bool on);
    void updated();

    std::vector<std::vector<Cell>> m_cells; // [row][col], header row and column included
    std::vector<bool> m_rowHidden;
    std::vector<bool> m_colHidden;
    int32_t m_col = 1;
    int32_t m_row = 1;
    int32_t m_col2 = 1;
    int32_t m_row2 = 1;
    bool m_blockMode = false;
    int32_t m_activeCol = 1;
    int32_t m_activeRow = 1;
    bool m_editMode = false;
    std::vector<std::optional<double>> m_colWidths;
    int16_t m_borderType = 0;
    int16_t m_borderStyle = BorderSolid;
    uint32_t m_borderColor = 0;
    bool m_redraw = true;
    bool m_missedUpdate = false;
    int32_t m_topRow = 1;
    int32_t m_visibleRows = 24;
};

} // namespace grid
