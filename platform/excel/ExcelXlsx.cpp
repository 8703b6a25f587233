// The .xlsx form of a workbook, through libxlsxwriter: the sheets in their tab order, the cells
// with their values (formulas with their results) and number formats, column widths and hidden
// columns, the workbook-level names, and the charts, embedded or on sheets of their own, with
// their series over the ranges their references stand for.
#include "platform/excel/ExcelData.h"
#include "platform/sheet/AtomicFile.h"

#include <map>
#include <xlsxwriter.h>

namespace excel::detail {

namespace {

// Width given to a hidden column that has no width of its own, so the file still records a normal
// width for when it is shown again.
constexpr double DefaultWidth = 8.43; // characters

// Turns a failed writer call into a refusal. The message joins the caller's place and the writer's
// own text, as in "Sheet1!C5: ...", so one cell the writer rejects stops the save and is named.
void check(lxw_error error, const std::string& what) {
    if (error != LXW_NO_ERROR) {
        Refuse(what + ": " + lxw_strerror(error) + ".");
    }
}

// Closing is how the writer frees a workbook, so this runs when an exception leaves WriteXlsx
// midway. It also makes the writer produce its output file; the result is ignored because the save
// has already failed.
struct WorkbookCloser {
    void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

// Hands out one writer format per distinct number format text, so a thousand cells in "0.00" share
// a single format. The formats belong to the workbook and are freed when it closes; the map only
// borrows them and must not be used after that.
class Formats {
public:
    explicit Formats(lxw_workbook* workbook) : m_workbook(workbook) {}
    lxw_format* For(const std::string& numberFormat) {
        // A null format is the writer's way of saying default formatting, so cells without a
        // number format add nothing to the file's styles.
        if (numberFormat.empty()) {
            return nullptr;
        }
        auto [it, added] = m_formats.try_emplace(numberFormat, nullptr);
        if (added) {
            it->second = workbook_add_format(m_workbook);
            format_set_num_format(it->second, numberFormat.c_str());
        }
        return it->second;
    }

private:
    lxw_workbook* m_workbook;
    std::map<std::string, lxw_format*> m_formats;
};

// Maps Excel's chart type number to the writer's. Types not listed, xlXYScatterLinesNoMarkers (75)
// among them, become a scatter chart with straight lines and no markers.
uint8_t xlsxChartType(int type) {
    switch (type) {
    case 74:
        return LXW_CHART_SCATTER_STRAIGHT_WITH_MARKERS;
    case 73:
        return LXW_CHART_SCATTER_SMOOTH_WITH_MARKERS;
    case 72:
        return LXW_CHART_SCATTER_SMOOTH;
    case -4169:
        return LXW_CHART_SCATTER;
    case xlColumnClustered:
        return LXW_CHART_COLUMN;
    case 4:
        return LXW_CHART_LINE;
    default:
        return LXW_CHART_SCATTER_STRAIGHT;
    }
}

// Builds the range text the writer expects, such as "=Sheet1!$A$9:$A$20". The result is empty when
// the series has no such reference or its worksheet was destroyed or deleted; callers must test
// for that. The sheet's name is read at save time, so a renamed sheet gives the new name.
std::string rangeFormula(const std::optional<SheetRef>& ref) {
    if (!ref) {
        return {};
    }
    const auto ws = ref->sheet.lock();
    if (!ws || !ws->alive) {
        return {};
    }
    return "=" + QuotedSheetName(ws->name) + "!" + AbsoluteAddress(ref->area);
}

// An Excel colour value (red in the low byte) as the writer's 0xRRGGBB.
lxw_color_t rgbOf(int32_t excelColor) {
    const auto c = static_cast<uint32_t>(excelColor) & 0xFFFFFFu;
    // Swaps the red and blue bytes and keeps green in place: 0x336699 gives 0x990000, 0x6600 and
    // 0x33, together 0x996633.
    const uint32_t rgb = ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
    return rgb == 0 ? lxw_color_t{LXW_COLOR_BLACK} : rgb; // 0 means automatic to the writer
}

// Line width in points for an Excel border weight. xlThin and unlisted weights share the default
// of 0.75.
float pointsOf(int weight) {
    switch (weight) {
    case xlHairline:
        return 0.25f;
    case -4138: // medium
        return 1.5f;
    case 4: // thick
        return 2.25f;
    default:
        return 0.75f;
    }
}

// Translates a border into the writer's line. An explicit colour wins over the colour index; with
// neither usable the colour stays 0, which the writer takes as automatic. Line styles other than
// none and xlDot come out solid.
lxw_chart_line lineOf(const Border& border) {
    lxw_chart_line line{};
    // No line at all is a flag of its own, so colour, weight and dash are not looked at.
    if (border.lineStyle == xlColorIndexNone) {
        line.none = 1;
        return line;
    }
    if (border.color) {
        line.color = rgbOf(*border.color);
    } else if (border.colorIndex >= 1 && border.colorIndex <= 56) {
        const uint32_t rgb = PaletteColor(border.colorIndex);
        line.color = rgb == 0 ? lxw_color_t{LXW_COLOR_BLACK} : rgb;
    }
    line.width = pointsOf(border.weight);
    if (border.lineStyle == xlDot) {
        line.dash_type = LXW_CHART_LINE_DASH_ROUND_DOT;
    }
    return line;
}

// Passes on only what differs from the writer's defaults: an axis with no limits set keeps
// automatic scaling, and minimum and maximum can be fixed independently of each other.
void writeAxis(lxw_chart_axis* axis, const AxisData& data) {
    if (data.reversed) {
        chart_axis_set_reverse(axis);
    }
    if (data.crosses == xlAxisCrossesMinimum) {
        chart_axis_set_crossing_min(axis);
    } else if (data.crosses == xlAxisCrossesMaximum) {
        chart_axis_set_crossing_max(axis);
    }
    if (data.minimum) {
        chart_axis_set_min(axis, *data.minimum);
    }
    if (data.maximum) {
        chart_axis_set_max(axis, *data.maximum);
    }
    // Both conditions count: text kept after the title was switched off must not appear, and a
    // title without text has nothing to write.
    if (data.hasTitle && !data.title.empty()) {
        chart_axis_set_name(axis, data.title.c_str());
    }
    // A gridline border also switches the gridlines on, since not every axis has them by default.
    // The writer copies the line, so a local variable is enough here and in the series code.
    if (data.gridlines) {
        lxw_chart_line line = lineOf(*data.gridlines);
        chart_axis_major_gridlines_set_visible(axis, LXW_TRUE);
        chart_axis_major_gridlines_set_line(axis, &line);
    }
}

void writeSeriesFormat(lxw_chart_series* series, const SeriesData& s) {
    // A border replaces the series' whole line, including one set earlier from its colour index.
    if (s.border) {
        lxw_chart_line line = lineOf(*s.border);
        chart_series_set_line(series, &line);
    }
    if (s.marker) {
        // Only the absence of markers is kept as a style; other styles leave the shape to Excel.
        // Background becomes the marker's fill and foreground its outline.
        chart_series_set_marker_type(series, s.marker->style == xlColorIndexNone
                                                 ? uint8_t{LXW_CHART_MARKER_NONE}
                                                 : uint8_t{LXW_CHART_MARKER_AUTOMATIC});
        if (s.marker->background) {
            lxw_chart_fill fill{};
            fill.color = rgbOf(*s.marker->background);
            chart_series_set_marker_fill(series, &fill);
        }
        if (s.marker->foreground) {
            lxw_chart_line line{};
            line.color = rgbOf(*s.marker->foreground);
            chart_series_set_marker_line(series, &line);
        }
    }
    // Only true is passed on; false leaves the smoothing to the chart type.
    if (s.smooth) {
        chart_series_set_smooth(series, LXW_TRUE);
    }
}

// Builds a chart that the workbook owns but that is not yet placed. The caller must put it on a
// worksheet or a chart sheet, once, because the writer does not accept the same chart in two
// places.
lxw_chart* writeChart(lxw_workbook* workbook, const ChartData& data) {
    lxw_chart* chart = workbook_add_chart(workbook, xlsxChartType(data.type));
    if (!chart) {
        Refuse("The chart " + data.name + " cannot be written.");
    }
    for (const auto& s : data.series) {
        const std::string values = rangeFormula(s->values);
        // A series whose y values name no live range has nothing to plot and is left out. Missing
        // x values do not drop it: it is then added without categories.
        if (values.empty()) {
            continue;
        }
        const std::string categories = rangeFormula(s->xValues);
        lxw_chart_series* series = chart_add_series(
            chart, categories.empty() ? nullptr : categories.c_str(), values.c_str());
        if (!s->name.empty()) {
            chart_series_set_name(series, s->name.c_str());
        }
        if (s->colorIndex != 0) {
            lxw_chart_line line{};
            const uint32_t rgb = PaletteColor(s->colorIndex);
            line.color = rgb == 0 ? lxw_color_t{LXW_COLOR_BLACK} : rgb; // 0 means automatic
            chart_series_set_line(series, &line);
        }
        // Must follow the colour index step above, so that a border, when there is one, has the
        // last word on the line.
        writeSeriesFormat(series, *s);
    }
    if (data.hasTitle && !data.title.empty()) {
        chart_title_set_name(chart, data.title.c_str());
    }
    // xlAutomatic, or an index outside the palette, matches neither branch and leaves the plot
    // area as the writer draws it.
    if (data.plotAreaColorIndex == xlColorIndexNone) {
        lxw_chart_fill fill{};
        fill.none = 1;
        chart_plotarea_set_fill(chart, &fill);
    } else if (data.plotAreaColorIndex >= 1 && data.plotAreaColorIndex <= 56) {
        lxw_chart_fill fill{};
        const uint32_t rgb = PaletteColor(data.plotAreaColorIndex);
        fill.color = rgb == 0 ? lxw_color_t{LXW_COLOR_BLACK} : rgb;
        chart_plotarea_set_fill(chart, &fill);
    }
    // The writer shows a legend unless told otherwise, so only its absence has to be written.
    if (!data.hasLegend) {
        chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
    }
    writeAxis(chart->x_axis, data.category);
    writeAxis(chart->y_axis, data.value);
    return chart;
}

// The cells that show a cell of another sheet, with that cell's value as their result.
void writeLinks(lxw_worksheet* ws, const BookData& book, const SheetData& data) {
    for (const auto& [at, reference] : data.links) {
        // Rows and columns count from 1 in the model and from 0 in the writer: the link at (5, 3)
        // goes to row 4, column 2, while the error text still says C5.
        const auto r = static_cast<lxw_row_t>(at.first - 1);
        const auto c = static_cast<lxw_col_t>(at.second - 1);
        const std::string formula = "=" + reference;
        const sheet::Value value = LinkValue(book, reference);
        const std::string where =
            data.name + "!" + sheet::ColumnLetters(at.second) + std::to_string(at.first);
        // The result is stored beside the formula, so a reader that does not recalculate still
        // shows it. Results other than numbers are stored as their text.
        if (const auto* number = std::get_if<double>(&value)) {
            check(worksheet_write_formula_num(ws, r, c, formula.c_str(), nullptr, *number), where);
        } else {
            check(worksheet_write_formula_str(ws, r, c, formula.c_str(), nullptr,
                                              sheet::ValueText(value).c_str()),
                  where);
        }
    }
}

// Writes the cells first and then the column settings. A formula is tested before the constants,
// since its stored result comes from evaluating the cell and not from the constant.
void writeCells(lxw_worksheet* ws, Formats& formats, const SheetData& data) {
    const sheet::Worksheet& cells = data.cells.Data().sheets.front();
    for (const auto& [key, cell] : cells.cells) {
        const auto [row, col] = key;
        const auto r = static_cast<lxw_row_t>(row - 1);
        const auto c = static_cast<lxw_col_t>(col - 1);
        lxw_format* format = formats.For(cell.format.numberFormat);
        const std::string where = data.name + "!" + sheet::ColumnLetters(col) + std::to_string(row);
        if (cell.formula) {
            const std::string formula = "=" + cell.formula->Text();
            const sheet::Value value = data.cells.ValueRC(row, col);
            if (const auto* number = std::get_if<double>(&value)) {
                check(worksheet_write_formula_num(ws, r, c, formula.c_str(), format, *number),
                      where);
            } else {
                check(worksheet_write_formula_str(ws, r, c, formula.c_str(), format,
                                                  sheet::ValueText(value).c_str()),
                      where);
            }
        } else if (const auto* number = std::get_if<double>(&cell.constant)) {
            check(worksheet_write_number(ws, r, c, *number, format), where);
        } else if (const auto* text = std::get_if<std::string>(&cell.constant)) {
            check(worksheet_write_string(ws, r, c, text->c_str(), format), where);
        } else if (const auto* flag = std::get_if<bool>(&cell.constant)) {
            check(worksheet_write_boolean(ws, r, c, *flag ? 1 : 0, format), where);
        } else if (format) {
            check(worksheet_write_blank(ws, r, c, format), where);
        }
    }
    // Widths and hidden marks are kept separately and may name different columns, so the loop
    // below runs to the highest column found in either. With neither, lastCol stays 0 and the loop
    // does not run.
    int lastCol = 0;
    for (const auto& [col, width] : cells.colWidths) {
        lastCol = std::max(lastCol, col);
    }
    for (const int col : cells.hiddenCols) {
        lastCol = std::max(lastCol, col);
    }
    for (int col = 1; col <= lastCol; ++col) {
        const auto width = cells.colWidths.find(col);
        const bool hidden = cells.hiddenCols.contains(col);
        if (width == cells.colWidths.end() && !hidden) {
            continue;
        }
        lxw_row_col_options options{};
        options.hidden = hidden ? 1 : 0;
        const double characters =
            width == cells.colWidths.end() ? DefaultWidth : width->second / 256.0;
        const auto c = static_cast<lxw_col_t>(col - 1);
        check(worksheet_set_column_opt(ws, c, c, characters, nullptr, &options),
              data.name + " column " + sheet::ColumnLetters(col));
    }
}

// Embedded charts go to the right of the sheet's used columns, one below the other.
void writeEmbeddedCharts(lxw_workbook* workbook, lxw_worksheet* ws, const SheetData& data) {
    // Used as a 0-based index, this leaves a gap: if the last used column is 3 (C), index 4 is
    // column E and D stays empty.
    const int firstFree = data.cells.LastCol() + 1;
    lxw_row_t row = 0;
    for (const auto& chart : data.charts) {
        check(worksheet_insert_chart(ws, row, static_cast<lxw_col_t>(firstFree),
                                     writeChart(workbook, *chart)),
              data.name + " chart");
        // A chart of the writer's default height, 288 pixels, covers 14.4 default rows of 20
        // pixels, so a step of 16 keeps charts from overlapping.
        row += 16;
    }
}

} // namespace

// Builds the whole workbook through the writer on a temporary path, sheet by sheet in tab order,
// then the names. The refusals name the path the caller asked for, not the temporary one.
void WriteXlsx(const BookData& book, const std::string& path) {
    try {
        sheet::WriteFileAtomically(path, [&](const std::string& temporary) {
            std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new(temporary.c_str()));
            if (!workbook) {
                Refuse("Cannot access '" + path + "'.");
            }
            Formats formats(workbook.get());
            for (std::size_t i = 0; i < book.sheets.size(); ++i) {
                const SheetEntry& entry = book.sheets[i];
                if (entry.worksheet) {
                    lxw_worksheet* ws =
                        workbook_add_worksheet(workbook.get(), entry.worksheet->name.c_str());
                    if (!ws) {
                        Refuse("The sheet " + entry.worksheet->name + " cannot be written.");
                    }
                    writeCells(ws, formats, *entry.worksheet);
                    // Links come after the cells: a linked cell that carries a format was just
                    // written as a blank, and the formula has to replace it. In the other order
                    // the blank would erase the link.
                    writeLinks(ws, book, *entry.worksheet);
                    writeEmbeddedCharts(workbook.get(), ws, *entry.worksheet);
                    if (i == book.active) {
                        worksheet_activate(ws);
                    }
                } else {
                    lxw_chartsheet* cs =
                        workbook_add_chartsheet(workbook.get(), entry.chart->name.c_str());
                    if (!cs) {
                        Refuse("The chart sheet " + entry.chart->name + " cannot be written.");
                    }
                    check(chartsheet_set_chart(cs, writeChart(workbook.get(), *entry.chart)),
                          entry.chart->name);
                    if (i == book.active) {
                        chartsheet_activate(cs);
                    }
                }
            }
            for (const auto& [name, refersTo] : book.names) {
                check(workbook_define_name(workbook.get(), name.c_str(), refersTo.c_str()),
                      "The name " + name);
            }
            // The file is really produced here, so disk errors surface at this call. release()
            // comes first because workbook_close frees the workbook even when it fails; leaving it
            // with the smart pointer would close it twice.
            check(workbook_close(workbook.release()), "Cannot access '" + path + "'");
        });
    } catch (const sheet::SheetError& e) {
        Refuse(e.what());
    }
}

} // namespace excel::detail
