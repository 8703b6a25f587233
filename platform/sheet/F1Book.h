// The spreadsheet workbook control the composition table and the analysis program drive, with the
// members named as the control names them: the current sheet, row and column (counted from 1)
// and the cell there, the selection that formats, clearing, protection and copying act on,
// column widths in 1/256 of a character, defined names, a three-key sort, the clipboard as text,
// and files. Formulas recalculate after every change; reading a value always sees the result.
// A refused operation throws SheetError and changes nothing.
#pragma once

#include "platform/sheet/Workbook.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sheet {

// What EditClear removes from the cells of the selection.
enum class ClearType { All = 1, Formats = 2, Values = 3 };

// The file types Write and WriteEx know: the workbook's own file and an Excel workbook (.xlsx).
enum class FileType { Native = 1, Excel = 4 };

// The system clipboard as the workbook uses it; the Qt part installs the real one.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void Clear() = 0;
    virtual void SetContents(const std::string& text, const std::string& html) = 0;
    virtual std::string Text() const = 0;
};

// What a change touched, for a view that shows the workbook.
enum class Change { Cells, Selection, Sheets, Layout, Objects };

// The kinds of the drawn objects a workbook can place over its cells.
enum class ObjectType { CheckBox, DropDown, Button };

// A drawn object over the cells: its position in fractional cell coordinates counted from 0 (the
// integer part names a column or row, the fraction the part of its width or height), its value
// (a check box's 0 or 1, a list's zero-based selected item, -1 for none), its text (a button's or
// check box's caption) and a list's items.
struct SheetObject {
    int id = 0;
    std::string name;
    ObjectType type = ObjectType::Button;
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    int value = 0;
    std::string text;
    std::vector<std::string> items;
    bool visible = true;
};

class F1Book {
public:
    F1Book(); // one sheet, "Sheet1"
    ~F1Book();
    F1Book(const F1Book&) = delete;
    F1Book& operator=(const F1Book&) = delete;

    // Sheets, numbered from 1.
    int NumSheets() const;
    void SetNumSheets(int count); // new sheets are named "Sheet" followed by their number
    int Sheet() const;
    void SetSheet(int sheet);
    std::string SheetName(int sheet) const;
    void SetSheetName(int sheet, const std::string& name);
    // Whether a sheet belongs to the group of selected sheets (a mark, kept only in memory).
    bool SheetSelected(int sheet) const;
    void SetSheetSelected(int sheet, bool selected);

    // The current cell; setting it makes it the selection too.
    int Row() const;
    void SetRow(int row);
    int Col() const;
    void SetCol(int col);
    void SetActiveCell(int row, int col);

    // The current cell's contents. Text reads the shown text (a number in its format, a formula's
    // result) and writes a text as it is; Number reads 0 for a text; Formula reads the formula
    // without "=" (empty when there is none) and writes one with or without it; Entry reads and
    // writes as the user types: "=" starts a formula, a number becomes a number, "" clears.
    std::string Text() const;
    void SetText(const std::string& text);
    double Number() const;
    void SetNumber(double number);
    std::string Formula() const;
    void SetFormula(const std::string& formula);
    std::string Entry() const;
    void SetEntry(const std::string& entry);
    // The same for any cell.
    std::string TextRC(int row, int col) const;
    void SetTextRC(int row, int col, const std::string& text);
    double NumberRC(int row, int col) const;
    void SetNumberRC(int row, int col, double number);
    std::string FormulaRC(int row, int col) const;
    void SetFormulaRC(int row, int col, const std::string& formula);
    std::string EntryRC(int row, int col) const;
    void SetEntryRC(int row, int col, const std::string& entry);
    Value ValueRC(int row, int col) const; // the value, a formula's result

    // Formats: read from the current cell, written to every cell of the selection.
    std::string NumberFormat() const;
    void SetNumberFormat(const std::string& format);
    CellFont GetFont() const;
    void SetFont(const std::string& name, double size, bool bold, bool italic, bool underline,
                 bool strikeout, uint32_t color, bool outline, bool shadow);
    void SetFontColor(uint32_t color);
    Fill GetPattern() const;
    void SetPattern(int pattern, uint32_t foreground, uint32_t background);
    // The selection's outer edges get the outline style, the edges between its columns the
    // vertical style and those between its rows the horizontal style, all in one colour.
    void SetBorder(int outline, int vertical, int horizontal, uint32_t color);
    Borders GetBorder() const; // of the current cell
    // Locked cells refuse writes of their contents while the sheet's protection is on.
    bool Locked() const;
    void SetProtection(bool locked, bool hidden);
    bool EnableProtection() const; // of the current sheet
    void SetEnableProtection(bool enable);

    // The sheet's size (rows and columns cells may use) and its used extent.
    int MaxRow() const;
    void SetMaxRow(int rows); // cells beyond the new size are dropped
    int MaxCol() const;
    void SetMaxCol(int cols);
    int LastRow() const; // 0 on a sheet without contents
    int LastCol() const;
    int LastColForRow(int row) const;

    // Columns of the current sheet.
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    bool ColHidden(int col) const;
    void SetColHidden(int col, bool hidden);
    std::string ColText(int col) const; // the column's own heading; empty shows the letter
    void SetColText(int col, const std::string& text);
    // Fits the widths of the columns c1..c2 to the texts of rows r1..r2 (a character's width per
    // character of a text's longest line, more in a font larger than the standard one, and one
    // for the margin); a column without text keeps its width.
    void SetColWidthAuto(int r1, int c1, int r2, int c2, bool setDefaults);

    // The selection, one rectangle; the active cell stays inside it.
    void SetSelection(int r1, int c1, int r2, int c2);
    std::string Selection() const; // "B2:D5", or "B2" for one cell
    void SetSelection(std::string_view selection);
    Area SelectionArea() const;
    void EditClear(ClearType type);

    // Names of the workbook, a name to a reference or formula text on the current sheet.
    // Reading an unknown name gives ""; writing "" removes a name.
    std::string DefinedName(const std::string& name) const;
    void SetDefinedName(const std::string& name, const std::string& text);

    // Sorts the rows (sortByRows) or the columns of the rectangle by up to three keys: a column
    // (row) number, negative for descending order, 0 for none. Numbers come before texts, texts
    // ignore letter case, empty keys come last; equal keys keep their order. Formulas move with
    // their cells as if copied there.
    void Sort3(int r1, int c1, int r2, int c2, bool sortByRows, int key1, int key2, int key3);

    // The selection as text: cells by tabs, rows by CR LF; setting it pastes the text from the
    // selection's first cell on, each field as an entry, and selects what it filled.
    std::string Clip() const;
    void SetClip(const std::string& text);
    std::string ClipHtml() const; // the selection as an HTML table
    void SetClipboard(std::shared_ptr<Clipboard> clipboard);
    const std::shared_ptr<Clipboard>& GetClipboard() const { return m_clipboard; }
    void ClearClipboard();
    void EditCopy();
    void EditPaste();

    // Files. Read takes the workbook's own file only and replaces the contents whole, or
    // refuses and keeps them.
    void Read(const std::string& path);
    void Write(const std::string& path, FileType type) const;
    void WriteEx(const std::string& path, FileType type) const { Write(path, type); }

    // Drawn objects (check boxes, drop-down lists, buttons) over the cells, by identifier (from
    // 1, in order of creation). A program's own changes raise no event; ObjClick and
    // ObjValueChanged are raised by what the user does (ClickObject, ChooseObjectItem). An unknown
    // identifier throws SheetError.
    // id 0 takes the next identifier after the highest in use; an explicit one must be free
    // (the identifiers of a stored design).
    int ObjCreate(ObjectType type, double x1, double y1, double x2, double y2, int id = 0);
    const std::vector<SheetObject>& Objects() const { return m_objects; }
    const SheetObject& Object(int id) const;
    int ObjId(const std::string& name) const; // 0 for none (compared ignoring letter case)
    std::string ObjName(int id) const { return Object(id).name; }
    void SetObjName(int id, const std::string& name);
    int ObjValue(int id) const { return Object(id).value; }
    void SetObjValue(int id, int value);
    std::string ObjText(int id) const { return Object(id).text; }
    void SetObjText(int id, const std::string& text);
    // A list's items from a text with ";" between them ("1;2;3").
    void SetObjItems(int id, const std::string& items);
    bool ObjVisible(int id) const { return Object(id).visible; }
    void SetObjVisible(int id, bool visible);
    void ObjPos(int id, double& x1, double& y1, double& x2, double& y2) const;
    void SetObjPos(int id, double x1, double y1, double x2, double y2);

    // The events of the control, each one handler that may be re-bound at any time (an empty
    // one answers nothing). StartEdit and EndEdit are about the current cell, which an edit makes
    // the edited one; either may cancel (true) the edit, EndEdit may change the entry first.
    using EditHandler = std::function<void(std::string& entry, bool& cancel)>;
    using ObjectHandler = std::function<void(const std::string& name, int id)>;
    void SetOnStartEdit(EditHandler handler) { m_onStartEdit = std::move(handler); }
    void SetOnEndEdit(EditHandler handler) { m_onEndEdit = std::move(handler); }
    void SetOnObjClick(ObjectHandler handler) { m_onObjClick = std::move(handler); }
    void SetOnObjValueChanged(ObjectHandler handler) { m_onObjValueChanged = std::move(handler); }
    void SetOnSelChange(std::function<void()> handler) { m_onSelChange = std::move(handler); }
    bool HasEditHandlers() const { return m_onStartEdit || m_onEndEdit; }

    // What the user does, with the events it raises. UserEntry: an entry typed into a cell (the
    // cell becomes the current one; StartEdit, EndEdit, then the entry is stored unless one
    // cancelled); false when it was refused. ClickObject: a button or list is clicked, a check box
    // toggles (ObjValueChanged, then ObjClick). ChooseObjectItem: a list's item is chosen
    // (ObjValueChanged when it differs). UserSelect: the user moves the current cell (SelChange).
    bool UserEntry(int row, int col, const std::string& text);
    void ClickObject(int id);
    void ChooseObjectItem(int id, int index);
    void UserSelect(int row, int col);

    const Workbook& Data() const { return m_book; }
    // One listener, the view that shows the workbook; called after each change.
    void SetChangeListener(std::function<void(Change)> listener);

private:
    class Calculator;

    Worksheet& sheet();
    const Worksheet& sheet() const;
    const Cell* findCell(int row, int col) const;
    Cell& cellForWrite(int row, int col);
    void checkCell(int row, int col) const;
    void checkWritable(const Area& area) const;
    void setContent(int row, int col, Value constant, std::optional<sheet::Formula> formula);
    void clearContent(int row, int col);
    template <typename Edit> void formatSelection(Edit edit);
    std::string shownText(const Cell& cell, int row, int col) const;
    void changed(Change change);

    Workbook m_book;
    std::unique_ptr<Calculator> m_calc;
    std::shared_ptr<Clipboard> m_clipboard;
    std::function<void(Change)> m_listener;
    SheetObject& objectForWrite(int id);
    std::vector<SheetObject> m_objects;
    EditHandler m_onStartEdit;
    EditHandler m_onEndEdit;
    ObjectHandler m_onObjClick;
    ObjectHandler m_onObjValueChanged;
    std::function<void()> m_onSelChange;
};

} // namespace sheet
