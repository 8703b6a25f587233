#include "analysis/print/QuickPrintPage.h"

#include "analysis/print/Rounding.h"
#include "platform/sheet/F1Book.h"
#include "platform/vb/Conversions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace analysis {

namespace {

constexpr const char* CrLf = "\r\n";
constexpr double HeaderTop = 200;       // twips
constexpr double ParametersLeft = 1200; // twips
constexpr double ColumnGap = 200;       // twips
constexpr double ChartGap = 40;         // twips
constexpr const char* PageFont = "Arial";
constexpr const char* SheetFont = "Courier10 BT";
constexpr size_t SheetIndent = 11;

std::string number(double value) {
    return vb::CStr(value);
}
std::string number(int32_t value) {
    return std::to_string(value);
}
std::string dateText(DATE date) {
    return vb::CStr(com::Variant(date));
}

// The characters of a UTF-8 text.
size_t characterCount(const std::string& text) {
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The leftmost characters of a UTF-8 text.
std::string leftCharacters(const std::string& text, size_t count) {
    size_t at = 0;
    for (size_t n = 0; at < text.size(); ++at) {
        if ((text[at] & 0xC0) != 0x80 && n++ == count)
            break;
    }
    return text.substr(0, at);
}

std::optional<double> numericValue(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::nullopt;
    const char* begin = text.c_str() + first;
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin)
        return std::nullopt;
    while (*end == ' ')
        ++end;
    if (*end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string field(const std::string& text, size_t width) {
    const auto value = numericValue(text);
    const std::string shown = value ? number(RoundTo2(*value)) : text;
    const size_t length = characterCount(shown);
    if (length >= width)
        return leftCharacters(shown, width);
    const std::string pad(width - length, ' ');
    return value ? pad + shown : shown + pad;
}

// Sets a font found in the printer's list; without it, a fixed-pitch font when one is wanted,
// else the printer's font stays.
void selectFont(PagePrinter& printer, const std::string& name, bool fixedPitch) {
    const auto fonts = printer.Fonts();
    if (std::find(fonts.begin(), fonts.end(), name) != fonts.end())
        printer.SetFontName(name);
    else if (fixedPitch)
        printer.SetFixedPitchFont();
}

void printHeader(PagePrinter& printer, const QuickPrintSettings& settings) {
    printer.SetCurrentY(HeaderTop);
    printer.SetFontSize(20);
    printer.SetFontBold(true);
    for (const std::string* text :
         {&settings.companyName, &settings.infoLine1, &settings.infoLine2}) {
        if (text->empty())
            continue;
        printer.SetCurrentX(printer.ScaleWidth() / 2 - printer.TextWidth(*text) / 2);
        printer.Print(*text, true);
    }
}

void printParameters(PagePrinter& printer, const ParameterColumns& columns) {
    printer.SetFontSize(8);
    const double top = printer.CurrentY();
    double x = ParametersLeft;
    for (const ParameterColumn& column : columns) {
        printer.SetCurrentX(x);
        printer.SetCurrentY(top);
        printer.Print(column.upper, false);
        printer.SetCurrentX(x);
        printer.SetCurrentY(top + printer.TextHeight(column.upper));
        printer.Print(column.lower, false);
        printer.SetCurrentY(top);
        x += MaxOf(printer.TextWidth(column.upper), printer.TextWidth(column.lower)) + ColumnGap;
    }
    printer.SetCurrentY(top + 3 * printer.TextHeight(columns[0].upper));
}

void printChart(PagePrinter& printer, const QuickPage& page) {
    const double y = printer.CurrentY();
    printer.PaintChart(printer.ScaleWidth() / 2 - page.chartWidth / 2, y);
    printer.SetCurrentY(y + page.chartHeight + ChartGap);
}

void printSheet(PagePrinter& printer, const std::vector<std::string>& lines) {
    printer.SetCurrentX(0);
    printer.SetFontBold(false);
    selectFont(printer, SheetFont, true);
    printer.SetFontSize(10);
    for (const std::string& line : lines)
        printer.Print(std::string(SheetIndent, ' ') + line, true);
}

} // namespace

std::string SpotText(int32_t spotSize) {
    static constexpr std::array<const char*, 9> Texts{"off", "100", "200", "400", "800",
                                                      "50",  "L1",  "L2",  "L3"};
    if (spotSize < 0 || spotSize >= static_cast<int32_t>(Texts.size()))
        return {};
    return Texts[static_cast<size_t>(spotSize)];
}

ParameterColumns parameterColumns(const SpectrumParameters& s) {
    const std::string timeOrScans = s.NScans == -1 ? dateText(s.EndTime) : number(s.NScans);
    return {{
        {"Proj:" + s.ProjectName, "Regn:" + s.Region},
        {"Exper:" + s.ExperimentName,
         "CBE/LBE:" + number(RoundTo1(s.CenterBE)) + "/" + number(RoundTo1(s.LowBe))},
        {"Recipe:" + s.Recipe, "Width:" + number(RoundTo3(s.WindowWidth))},
        {"Func:" + s.Method, "Ti/Scn:" + timeOrScans},
        {"Op:" + s.SOperator, "Spot:" + SpotText(s.SpotSize)},
        {"Date:" + dateText(DATE(std::floor(s.EndTime.value))), "Res NBR:" + number(s.Resolution)},
        {"Cycle:" + number(s.Cycle), "eV/Step:" + number(RoundTo3(s.DBe))},
    }};
}

ParameterColumns captionColumns() {
    return {{{"Proj:", ""},
             {"Exper:", ""},
             {"Recipe:", ""},
             {"Func:", ""},
             {"Op:", ""},
             {"Date:", ""},
             {"Cycle:", ""}}};
}

std::string labelText(const ParameterColumn& column) {
    if (column.lower.empty())
        return column.upper;
    return column.upper + CrLf + column.lower;
}

std::vector<std::string> sheetLines(sheet::F1Book& book, int sheetNumber) {
    book.SetSheet(sheetNumber);
    int rows = 0;
    while (rows < std::min(book.LastRow(), MaxSheetRows) && !book.TextRC(rows + 1, 1).empty())
        ++rows;
    int cols = 0;
    while (cols < book.LastCol() && !book.TextRC(1, cols + 1).empty())
        ++cols;

    struct Column {
        int col;
        size_t width;
    };
    std::vector<Column> printed;
    for (int col = 1; col <= cols && printed.size() < MaxSheetColumns; ++col) {
        if (book.TextRC(1, col).empty())
            break;
        if (col == 2 || book.ColHidden(col))
            continue;
        size_t width = 0;
        for (int row = 1; row <= rows; ++row)
            width = std::max(width, characterCount(book.TextRC(row, col)));
        printed.push_back({col, width});
    }

    std::vector<std::string> lines;
    for (int row = 1; row <= rows; ++row) {
        std::string line;
        for (const Column& column : printed)
            line += field(book.TextRC(row, column.col), column.width) + "  ";
        lines.push_back(std::move(line));
    }
    return lines;
}

void printQuickPage(PagePrinter& printer, const QuickPage& page) {
    selectFont(printer, PageFont, false);
    const QuickPrintSettings& settings = page.settings;
    if (settings.companyHeader)
        printHeader(printer, settings);
    if (settings.spectrumParms) {
        printer.SetFontBold(false);
        if (page.parameters)
            printParameters(printer, *page.parameters);
    }
    if (settings.spectrumGraphic && page.chartWidth > 0)
        printChart(printer, page);
    if (settings.spectrumData)
        printSheet(printer, page.sheetLines);
    printer.EndDoc();
}

} // namespace analysis
