// The Excel automation model the exports and the sheet copy drive: an application with its
// workbooks, worksheets with cells (values, formulas, number formats, column widths), ranges
// copied to the clipboard, workbook-level names, and XY charts whose series are "=SERIES("
// formulas with their axes. Objects are handles, as automation references are: copies refer to
// the same object. A workbook is kept in memory and written as a real .xlsx file by SaveAs. A
// refused call throws vb::Error 1004, as Excel answers it.
#pragma once

#include "platform/sheet/F1Book.h"
#include "platform/sheet/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace excel {

namespace detail {
struct AppData;
struct BookData;
struct SheetData;
struct ChartData;
struct SeriesData;
struct AxisData;
struct SheetRef;
} // namespace detail

// Excel's constants, by their own names.
inline constexpr int xlXYScatterLinesNoMarkers = 75;
inline constexpr int xlCategory = 1;
inline constexpr int xlValue = 2;
inline constexpr int xlPrimary = 1;
inline constexpr int xlAxisCrossesAutomatic = -4105;
inline constexpr int xlAxisCrossesMaximum = 2;
inline constexpr int xlAxisCrossesMinimum = 4;
inline constexpr int xlLocationAsNewSheet = 1;
inline constexpr int xlLocationAsObject = 2;
inline constexpr int xlXYScatter = -4169;
inline constexpr int xlAutomatic = -4105;
inline constexpr int xlColorIndexNone = -4142;
inline constexpr int xlContinuous = 1;
inline constexpr int xlDot = -4118;
inline constexpr int xlHairline = 1;
inline constexpr int xlThin = 2;
inline constexpr int xlMarkerStyleAutomatic = -4105;

// A border as Excel describes it: colour (an Excel colour value, red in the low byte; none:
// automatic) or colour index (1 to 56 of the palette; any other: automatic), weight (xlHairline,
// xlThin, -4138 medium, 4 thick) and line style (xlContinuous, xlDot, xlAutomatic,
// xlColorIndexNone for none).
struct Border {
    std::optional<int32_t> color;
    int colorIndex = xlAutomatic;
    int weight = xlThin;
    int lineStyle = xlAutomatic;
    friend bool operator==(const Border&, const Border&) = default;
};

// A series' markers: style (xlMarkerStyleAutomatic, or -4142 none) and colours (Excel colour
// values; none: automatic).
struct Marker {
    int style = xlMarkerStyleAutomatic;
    std::optional<int32_t> background;
    std::optional<int32_t> foreground;
    friend bool operator==(const Marker&, const Marker&) = default;
};

// The error number Excel raises for a call it refuses.
inline constexpr int32_t xlRefused = 1004;
[[noreturn]] void Refuse(const std::string& description);

// The RGB colour (0xRRGGBB) of an entry of Excel's default palette, 1 to 56.
uint32_t PaletteColor(int colorIndex);

class Workbook;
class Worksheet;
class Chart;

// A rectangle of cells of one worksheet, rows and columns counted from 1.
class Range {
public:
    Worksheet Parent() const;
    int Row() const { return m_area.r1; }
    int Column() const { return m_area.c1; }
    int RowCount() const { return m_area.r2 - m_area.r1 + 1; }
    int ColumnCount() const { return m_area.c2 - m_area.c1 + 1; }
    const sheet::Area& Area() const { return m_area; }

    // The range moved by rows and columns; a cell counted from this range's first cell (1, 1).
    Range Offset(int rows, int cols) const;
    Range Cells(int row, int col) const;
    Range Resize(int rows, int cols) const;

    // Values and formulas of every cell of the range; reading looks at the first cell. A text
    // value is taken as typed (a number's text becomes a number, "=" starts a formula), a
    // formula is given with its "=".
    void SetValue(const sheet::Value& value) const;
    sheet::Value Value() const; // a formula's result
    std::string Text() const;   // as shown, in the cell's number format
    void SetFormula(const std::string& formula) const;
    std::string Formula() const; // "=" and the formula, or the constant's text
    void SetNumberFormat(const std::string& format) const;
    std::string NumberFormat() const; // "General" when none was set

    // The width of the range's columns in characters; 0 hides a column.
    void SetColumnWidth(double characters) const;
    double ColumnWidth() const;

    // "$A$9:$A$209" ("$C$8" for one cell).
    std::string Address() const;
    // The A1 address with each part absolute or relative ("C5", "$H$5:$H$6"); external puts the
    // sheet before it ("'Composition Tables'!$C$5"), as a reference of this workbook is written.
    std::string Address(bool rowAbsolute, bool columnAbsolute, bool external = false) const;
    // A formula in R1C1 notation, written into every cell of the range: RC[-1] counts from the
    // cell, R3C4 is fixed. Any formula may also be one reference to a cell of another sheet of
    // the workbook ("='Composition Tables'!$C$5"); it shows that cell's value.
    void SetFormulaR1C1(const std::string& formula) const;

    // Puts the range's cells on the application's clipboard: text (tabs, rows ending in CR LF)
    // and an HTML table with the column widths, hidden columns included as hidden.
    void Copy() const;

private:
    friend class Worksheet;
    friend class Workbook;
    Range(std::shared_ptr<detail::SheetData> sheet, sheet::Area area);
    detail::SheetData& data() const;

    std::shared_ptr<detail::SheetData> m_sheet;
    sheet::Area m_area;
};

class Worksheet {
public:
    std::string Name() const;
    void SetName(const std::string& name) const;
    Workbook Parent() const;
    int Index() const; // the position among the workbook's sheets, from 1

    Range Cells(int row, int col) const;
    Range RangeOf(const Range& first, const Range& last) const;
    Range Columns(int col) const;

    int ChartCount() const; // the charts embedded in the sheet
    Chart ChartAt(int index) const;

    // Removes the sheet from its workbook; the handle is dead afterwards.
    void Delete() const;

    bool operator==(const Worksheet& other) const { return m_data == other.m_data; }

private:
    friend class Range;
    friend class Workbook;
    friend class Chart;
    explicit Worksheet(std::shared_ptr<detail::SheetData> data);
    detail::SheetData& data() const;

    std::shared_ptr<detail::SheetData> m_data;
};

class Axis {
public:
    void SetReversePlotOrder(bool reversed) const;
    bool ReversePlotOrder() const;
    void SetCrosses(int crosses) const; // xlAxisCrosses...
    int Crosses() const;
    void SetMinimumScale(double value) const;
    std::optional<double> MinimumScale() const; // none: automatic
    void SetMaximumScale(double value) const;
    std::optional<double> MaximumScale() const;
    void SetHasTitle(bool hasTitle) const;
    bool HasTitle() const;
    void SetTitle(const std::string& text) const; // AxisTitle.Text; gives the axis a title
    std::string Title() const;
    // MajorGridlines.Border.
    void SetMajorGridlinesBorder(const excel::Border& border) const;
    std::optional<excel::Border> MajorGridlinesBorder() const; // none: as the chart draws them

private:
    friend class Chart;
    Axis(std::shared_ptr<detail::ChartData> chart, int type);
    detail::AxisData& data() const;
    detail::AxisData& change() const; // data() of a setter: the workbook changed

    std::shared_ptr<detail::ChartData> m_chart;
    int m_type;
};

class Series {
public:
    // "=SERIES(name, x values, y values, order)"; a reference is a workbook-level name
    // ('Book1'!Spectrum1_BE) or a sheet's range (Sheet1!$A$9:$A$20). A reference that names
    // nothing is refused.
    void SetFormula(const std::string& formula) const;
    std::string Formula() const;
    void SetName(const std::string& name) const;
    std::string Name() const;
    void SetLineColorIndex(int colorIndex) const; // Border.ColorIndex
    int LineColorIndex() const;
    // The ranges the formula's references stand for: "Sheet2!$A$9:$A$209".
    std::string XValuesRange() const;
    std::string ValuesRange() const;
    // XValues and Values set from ranges of the workbook's worksheets.
    void SetXValues(const Range& range) const;
    void SetValues(const Range& range) const;
    void SetBorder(const excel::Border& border) const;
    excel::Border Border() const;
    void SetMarker(const excel::Marker& marker) const;
    excel::Marker Marker() const;
    void SetSmooth(bool smooth) const;
    bool Smooth() const;
    void SetShadow(bool shadow) const;
    bool Shadow() const;

private:
    friend class Chart;
    explicit Series(std::shared_ptr<detail::SeriesData> data);
    detail::SheetRef referenceOf(const Range& range) const;

    std::shared_ptr<detail::SeriesData> m_data;
};

class Chart {
public:
    void SetChartType(int type) const;
    int ChartType() const;
    void SetHasLegend(bool hasLegend) const;
    bool HasLegend() const;
    Series NewSeries() const;
    int SeriesCount() const;
    Series SeriesAt(int index) const; // from 1
    Axis Axes(int type, int group = xlPrimary) const;
    // The chart's title: HasTitle and ChartTitle.Text (setting the text gives it a title).
    void SetHasTitle(bool hasTitle) const;
    bool HasTitle() const;
    void SetTitle(const std::string& text) const;
    std::string Title() const;
    // PlotArea.Interior.ColorIndex: 1 to 56, xlColorIndexNone, or xlAutomatic.
    void SetPlotAreaColorIndex(int colorIndex) const;
    int PlotAreaColorIndex() const;

    bool operator==(const Chart& other) const { return m_data == other.m_data; }

    // Moves the chart: xlLocationAsObject embeds it in the named worksheet, xlLocationAsNewSheet
    // makes it a chart sheet; the chart at its new place.
    Chart Location(int where, const std::string& name) const;
    // The worksheet that holds it; none while it is a chart sheet.
    std::optional<Worksheet> Host() const;
    std::string Name() const; // the chart sheet's name ("Chart1")
    // Renames the chart sheet; a name another sheet has is refused.
    void SetName(const std::string& name) const;

private:
    friend class Workbook;
    friend class Worksheet;
    explicit Chart(std::shared_ptr<detail::ChartData> data);
    detail::ChartData& data() const;

    std::shared_ptr<detail::ChartData> m_data;
};

class Workbook {
public:
    std::string Name() const; // "Book1" until saved, then the file's name

    // Worksheets: a new one goes before the active sheet and becomes active; its name is "Sheet"
    // and the next number.
    Worksheet AddWorksheet() const;
    int WorksheetCount() const;
    Worksheet Worksheets(int index) const; // from 1
    Worksheet Worksheets(const std::string& name) const;
    // Charts: a new chart sheet ("Chart" and the next number) before the active sheet.
    Chart AddChart() const;
    int ChartSheetCount() const;

    // Workbook-level names: refersTo as "=Sheet1!$A$9:$A$20".
    void AddName(const std::string& name, const std::string& refersTo) const;
    std::optional<std::string> NameRefersTo(const std::string& name) const;
    // Names(name).RefersToRange: the range a name refers to, none when it names no range.
    std::optional<Range> NameRange(const std::string& name) const;
    std::vector<std::string> NameList() const;

    // The name proposed when the workbook is offered for saving (without extension).
    void SetSuggestedName(const std::string& name) const;
    std::string SuggestedName() const;

    // Writes the workbook as an .xlsx file; Saved() is then true.
    void SaveAs(const std::string& path) const;
    bool Saved() const;
    // Closes the workbook without saving; the handle is dead afterwards.
    void Close() const;

private:
    friend class Application;
    friend class Worksheet;
    friend class Range;
    friend class Chart;
    friend class Series;
    explicit Workbook(std::shared_ptr<detail::BookData> data);
    detail::BookData& data() const;

    std::shared_ptr<detail::BookData> m_data;
};

// The application: its workbooks, its alert and interaction switches and the clipboard its
// copies go to. There is no window: making it visible offers every workbook not yet saved for
// saving, through the common save dialog (a cancel leaves the workbook unsaved).
class Application {
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // A new workbook from the default template: one worksheet, "Sheet1".
    Workbook AddWorkbook();
    int WorkbookCount() const;
    Workbook Workbooks(int index) const; // from 1
    void CloseAllWorkbooks();

    void SetDisplayAlerts(bool on) { m_displayAlerts = on; }
    bool DisplayAlerts() const { return m_displayAlerts; }
    void SetInteractive(bool on) { m_interactive = on; }
    bool Interactive() const { return m_interactive; }
    void SetVisible(bool visible);
    bool Visible() const { return m_visible; }
    void Quit();

    // The clipboard Range::Copy writes to; by default one of the application's own.
    void SetClipboard(std::shared_ptr<sheet::Clipboard> clipboard);
    sheet::Clipboard& Clipboard() const { return *m_clipboard; }

private:
    std::shared_ptr<detail::AppData> m_data;
    std::shared_ptr<sheet::Clipboard> m_clipboard;
    bool m_displayAlerts = true;
    bool m_interactive = true;
    bool m_visible = false;
};

// How the suite reaches Excel ("Excel.Application"): a new application, or vb::Error 429 when
// Excel cannot be started. Tests replace the route; SetApplicationFactory(nullptr) restores it.
using ApplicationFactory = std::function<std::unique_ptr<Application>()>;
std::unique_ptr<Application> CreateApplication();
void SetApplicationFactory(ApplicationFactory factory);

} // namespace excel
