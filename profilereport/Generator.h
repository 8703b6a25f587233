// The depth profile report: a workbook with one composition table per etch cycle on the sheet
// "Composition Tables", three summary tables (binding energy, area, atomic percent by cycle) on
// "Summary" and one XY-scatter chart sheet per summary table ("Atom%", "Area", "Binding
// Energy"), written through the Excel layer. The charts get the built-in formatting, applied by
// the generator itself; no macro is added to the workbook or run, and no security setting of the
// spreadsheet program is touched. The finished workbook is offered for saving and opened in the
// desktop's program for spreadsheets; the progress log is shown last.
#pragma once

#include "Scofield/interfaces/MirlCrossSections.h"
#include "platform/excel/Excel.h"
#include "profile/interfaces/MirlProfile.h"
#include "profilereport/CompTable.h"
#include "profilereport/KeyedTexts.h"
#include "profilereport/ReportLog.h"
#include "profilereport/ReportOptions.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace profilereport {

class Generator {
public:
    Generator() = default;
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;

    // The whole report; dp may be null (only the empty workbook and the log result). Every error
    // is caught and logged; only a log that cannot be made (its file) leaves the call.
    void Execute(IMirlProfileObj* dp);

    // The security step of the spreadsheet program is not taken: nothing is read or changed, and
    // the answer is false.
    bool TestInject() { return false; }

    // The built-in chart and series formatting.
    void DefaultFormatChart(const excel::Chart& ch);
    void DefaultFormatSeries(const excel::Chart& ch, const excel::Series& sr);

    // What the report left, for its caller and tests.
    const std::vector<CompTable>& Tables() const { return m_tables; }
    const KeyedTexts& Tags() const { return m_tags; }
    const std::optional<excel::Workbook>& Book() const { return m_book; }
    // The file the workbook was saved as; none when it was not saved.
    const std::optional<std::filesystem::path>& SavedAs() const { return m_savedAs; }

    // "Depth (nm)", "Etch Time (s)", "Cycle".
    static std::string HorizAxisTitle(DpHorizAxisPref pref);
    static std::string UnderscoreSpaces(std::string text);

private:
    void writeReport(IMirlProfileObj* dp, ReportLog& log);
    int AddSummaryTable(const excel::Range& start, int column, const std::string& what);
    excel::Range XValuesRange(const excel::Range& block) const;
    excel::Range YValuesRange(const excel::Range& block) const;
    void AddSummaryChart(const excel::Range& x, const excel::Range& y, const std::string& title);
    void RunFormatCode(const excel::Chart& ch);
    void saveAndOpen(IMirlProfileObj* dp, ReportLog& log);

    std::string m_chartTitle;
    double m_etchRate = 0;
    DpHorizAxisPref m_axisPref = DpDepth;
    std::unique_ptr<excel::Application> m_excel;
    std::optional<excel::Workbook> m_book;
    std::optional<excel::Worksheet> m_sheet;
    std::vector<CompTable> m_tables;
    KeyedTexts m_tags;
    std::optional<excel::Chart> m_lastChart;
    int32_t m_colorCounter = 0;
    std::optional<std::filesystem::path> m_savedAs;
};

// The library's single objects, made on first use: the options dialog, the progress log (its
// file in the generator's folder) and the Scofield lookup. ResetShared drops them (tests).
ChartOptionsForm& SharedOptions();
ReportLog& SharedLog();
ILookup* SharedLookup();
void ResetShared();

// The error line of the log: what + ": " + description + " raised by " + source + ": " + number.
std::string ErrorLine(const std::string& what, const std::exception& e);

} // namespace profilereport
