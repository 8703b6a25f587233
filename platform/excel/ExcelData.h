// The state behind the Excel handles, shared by the object model and the .xlsx writer. A parent
// owns its children; a child knows its parent weakly, so a closed workbook or a deleted sheet
// leaves dead handles that refuse every call.
#pragma once

#include "platform/excel/Excel.h"
#include "platform/sheet/CellRef.h"
#include "platform/sheet/F1Book.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace excel::detail {

struct AppData {
    std::vector<std::shared_ptr<BookData>> books;
    int nextBook = 1;
    std::shared_ptr<sheet::Clipboard> clipboard;
};

struct SheetData {
    std::weak_ptr<BookData> book;
    std::string name;
    sheet::F1Book cells; // one sheet: the cells, their formats and the columns
    std::vector<std::shared_ptr<ChartData>> charts;
    // Cells whose formula is one reference to a cell of another sheet: the reference as written
    // ("'Composition Tables'!$C$5"); the cell itself stays empty in cells.
    std::map<std::pair<int, int>, std::string> links;
    bool alive = true;
};

// A reference of a series: a rectangle of a worksheet.
struct SheetRef {
    std::weak_ptr<SheetData> sheet;
    sheet::Area area;
};

struct SeriesData {
    std::weak_ptr<BookData> book;
    std::string formula;
    std::string name;
    int colorIndex = 0; // automatic
    std::optional<Border> border;
    std::optional<Marker> marker;
    bool smooth = false;
    bool shadow = false;
    std::optional<SheetRef> xValues;
    std::optional<SheetRef> values;
};

struct AxisData {
    bool reversed = false;
    int crosses = xlAxisCrossesAutomatic;
    std::optional<double> minimum;
    std::optional<double> maximum;
    bool hasTitle = false;
    std::string title;
    std::optional<Border> gridlines;
};

inline constexpr int xlColumnClustered = 51;

struct ChartData {
    std::weak_ptr<BookData> book;
    std::string name;
    int type = xlColumnClustered;
    bool hasLegend = true;
    std::vector<std::shared_ptr<SeriesData>> series;
    AxisData category;
    AxisData value;
    bool hasTitle = false;
    std::string title;
    int plotAreaColorIndex = xlAutomatic;
    std::weak_ptr<SheetData> host; // empty while it is a chart sheet
    bool alive = true;
};

// A sheet of the workbook's tab order: a worksheet or a chart sheet.
struct SheetEntry {
    std::shared_ptr<SheetData> worksheet;
    std::shared_ptr<ChartData> chart;
};

struct BookData {
    std::weak_ptr<AppData> app;
    std::string name;
    std::string suggestedName;
    std::vector<SheetEntry> sheets;
    std::size_t active = 0;
    int nextSheet = 1;
    int nextChart = 1;
    std::vector<std::pair<std::string, std::string>> names; // name, refers-to text
    bool saved = false;
    bool alive = true;
};

// "Sheet1", or "'My data'" for a name that needs quotes in a reference.
std::string QuotedSheetName(const std::string& name);

// "$A$9:$A$209", "$C$8" for one cell.
std::string AbsoluteAddress(const sheet::Area& area);

// The value a link (a reference to a cell of another sheet) shows: #REF! when it names no cell.
sheet::Value LinkValue(const BookData& book, const std::string& reference);

// Writes the workbook as an .xlsx file; vb::Error 1004 when it cannot.
void WriteXlsx(const BookData& book, const std::string& path);

} // namespace excel::detail
