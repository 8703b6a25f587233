// The page of the quick print preview frmQprint for the current spectrum: a centred company
// header, the spectrum's parameters in seven two-line columns, the view's chart and the shown
// sheet of the composition table as fixed-width text. The texts and the sheet lines are built
// here, and the page is laid out on a PagePrinter (the system printer as the page uses it, in
// twips), so that the layout does not depend on the printer behind it.
#pragma once

#include "analysis/print/QuickPrintSettings.h"
#include "platform/com/Types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sheet {
class F1Book;
}

namespace analysis {

// The values of the current spectrum the page shows.
struct SpectrumParameters {
    std::string ProjectName;
    std::string Region;
    std::string ExperimentName;
    std::string Recipe;
    std::string Method;
    std::string SOperator;
    double CenterBE = 0;
    double LowBe = 0;
    double WindowWidth = 0;
    double DBe = 0;
    int32_t NScans = 0;
    int32_t SpotSize = 0;
    int32_t Resolution = 0;
    int32_t Cycle = 0;
    DATE EndTime;
};

struct ParameterColumn {
    std::string upper;
    std::string lower;
};
using ParameterColumns = std::array<ParameterColumn, 7>;

// The text of a spot code: "off", "100", ... "L3"; empty for any other code.
std::string SpotText(int32_t spotSize);
// The seven columns of parameter texts.
ParameterColumns parameterColumns(const SpectrumParameters& spectrum);
// The upper captions alone, shown without a current spectrum.
ParameterColumns captionColumns();
// A label of the preview: the upper text, CR LF, the lower text (the caption alone when the
// lower text is empty).
std::string labelText(const ParameterColumn& column);

// The sheet lines of rows 1 to R of a sheet of a workbook (the current sheet is switched to it).
inline constexpr int MaxSheetColumns = 31;
inline constexpr int MaxSheetRows = 500;
std::vector<std::string> sheetLines(sheet::F1Book& book, int sheetNumber);

// The system printer as the page uses it; positions and sizes in twips from the top left corner
// of the printable area. Print writes a text at the current position; with endLine the position
// moves to the start of the next line, else to the end of the text on the same line.
class PagePrinter {
public:
    virtual ~PagePrinter() = default;
    virtual std::vector<std::string> Fonts() const = 0;
    virtual void SetFontName(const std::string& name) = 0;
    // A fixed-pitch font, for a sheet when the printer offers no "Courier10 BT".
    virtual void SetFixedPitchFont() = 0;
    virtual void SetFontSize(double points) = 0;
    virtual void SetFontBold(bool bold) = 0;
    virtual double CurrentX() const = 0;
    virtual void SetCurrentX(double x) = 0;
    virtual double CurrentY() const = 0;
    virtual void SetCurrentY(double y) = 0;
    virtual double ScaleWidth() const = 0;
    virtual double TextWidth(const std::string& text) const = 0;
    virtual double TextHeight(const std::string& text) const = 0;
    virtual void Print(const std::string& text, bool endLine) = 0;
    // Draws the chart picture at its own size with its top left corner at (x, y).
    virtual void PaintChart(double x, double y) = 0;
    virtual void EndDoc() = 0;
};

// What one page holds.
struct QuickPage {
    QuickPrintSettings settings;
    std::optional<ParameterColumns> parameters; // none without a current spectrum
    double chartWidth = 0;                      // the chart picture's size in twips; 0 for none
    double chartHeight = 0;
    std::vector<std::string> sheetLines;
};

// "&Print" of the preview: lays the page out on the printer and ends the document.
void printQuickPage(PagePrinter& printer, const QuickPage& page);

} // namespace analysis
