#include "profilereport/Generator.h"

// clang-format off
#include "platform/com/Error.h" // first: the helpers' templates call com::check
// clang-format on
#include "Scofield/LookupImpl.h"
#include "common/UserDataFolder.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageService.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "profilereport/Enumerate.h"
#include "profilereport/FormatCode.h"
#include "profilereport/ReportWindows.h"

#include <array>
#include <cmath>

namespace profilereport {

namespace {

constexpr const char* Source = "MirlProfileReport";

// The series colours as Excel colour values (red in the low byte).
constexpr int32_t rgb(int r, int g, int b) {
    return r + g * 256 + b * 65536;
}
constexpr std::array<int32_t, 15> SeriesColors{
    rgb(255, 0, 0),     rgb(0, 0, 255),   rgb(0, 255, 0),     rgb(255, 0, 255),
    rgb(255, 128, 0),   rgb(192, 192, 0), rgb(255, 128, 128), rgb(0, 128, 0),
    rgb(0, 0, 128),     rgb(128, 0, 128), rgb(255, 192, 255), rgb(128, 128, 255),
    rgb(128, 128, 128), rgb(0, 0, 0),     rgb(128, 255, 128)};

struct Shared {
    std::unique_ptr<ChartOptionsForm> options;
    std::unique_ptr<ReportLog> log;
    com::ComPtr<ILookup> lookup;
};

Shared& shared() {
    static Shared objects;
    return objects;
}

std::string descriptionOf(const std::exception& e) {
    if (const auto* v = dynamic_cast<const vb::Error*>(&e))
        return v->description();
    return e.what();
}

} // namespace

ChartOptionsForm& SharedOptions() {
    if (!shared().options)
        shared().options = std::make_unique<ChartOptionsForm>();
    return *shared().options;
}

ReportLog& SharedLog() {
    if (!shared().log)
        // The log is the user's: it goes into the user's data folder, never beside the program.
        shared().log = std::make_unique<ReportLog>(common::LogFolder({}) / "ReportGen.log");
    return *shared().log;
}

ILookup* SharedLookup() {
    if (!shared().lookup) {
        const auto object = com::ComObject<scofield::TLookupImpl>::create();
        com::check(object.query(shared().lookup));
    }
    return shared().lookup.get();
}

void ResetShared() {
    shared() = Shared();
}

std::string ErrorLine(const std::string& what, const std::exception& e) {
    std::string source = Source;
    int32_t number = com::numberFromHresult(E_FAIL);
    if (const auto* c = dynamic_cast<const com::Error*>(&e)) {
        if (!c->source().empty())
            source = c->source();
        number = c->number();
    }
    if (const auto* v = dynamic_cast<const vb::Error*>(&e))
        number = v->number();
    return what + ": " + descriptionOf(e) + " raised by " + source + ": " + std::to_string(number);
}

std::string Generator::HorizAxisTitle(DpHorizAxisPref pref) {
    switch (pref) {
    case DpEtchTime:
        return "Etch Time (s)";
    case DpCycle:
        return "Cycle";
    default:
        return "Depth (nm)";
    }
}

std::string Generator::UnderscoreSpaces(std::string text) {
    for (char& c : text)
        if (c == ' ')
            c = '_';
    return text;
}

void Generator::Execute(IMirlProfileObj* dp) {
    ChartOptionsForm& options = SharedOptions();
    const auto windows = reportWindows();
    if (windows)
        windows->ShowOptions(options);
    m_chartTitle = options.ChartTitle();
    m_etchRate = options.EtchRate();
    m_axisPref = options.ChartAxisPref();
    m_tables.clear();
    m_tags = KeyedTexts();
    ReportLog& log = SharedLog(); // a log that cannot be made reaches the caller
    log.Clear();
    try {
        writeReport(dp, log);
    } catch (const std::exception& e) {
        log.AddLine(ErrorLine("Error in Execute (main) routine", e));
    }
    saveAndOpen(dp, log);
    if (windows)
        windows->ShowLog(log);
}

void Generator::writeReport(IMirlProfileObj* dp, ReportLog& log) {
    TestInject();
    m_excel = excel::CreateApplication();
    log.AddLine("Excel Launched.");
    VARIANT_BOOL loaded = VARIANT_FALSE;
    com::check(SharedLookup()->UISearchAndLoad(&loaded));
    log.AddLine("Found Scofield Lookup Component.");
    m_book = m_excel->AddWorkbook();
    if (m_book->WorksheetCount() == 0)
        m_book->AddWorksheet();
    log.AddLine("Installed worksheet.");
    m_sheet = m_book->Worksheets(1);
    m_sheet->SetName("Composition Tables");
    log.AddLine("Charts are formatted by the report generator; no macros are added to the "
                "workbook.");
    if (!dp)
        return;

    com::ComPtr<ISpectrumArrayCollection> cycles;
    com::check(dp->get_Cycles(cycles.put()));
    int row = 1;
    for (const auto& cycle : Items<ISpectrumArray>(cycles.get())) {
        CompTable table;
        table.Initialize(*m_sheet, row, cycle.get(), m_tags, SharedLookup());
        row = table.rowAfter() + 1;
        m_tables.push_back(std::move(table));
    }
    log.AddLine("Finished processing composition tables");

    m_sheet = m_book->AddWorksheet(); // before "Composition Tables", the active sheet
    log.AddLine("Added summary sheet.");
    m_sheet->SetName("Summary");
    const int areaRow = AddSummaryTable(m_sheet->Cells(1, 1), ColHeaderTags::Be, "BindingEnergy");
    const int atomRow =
        AddSummaryTable(m_sheet->Cells(areaRow + 1, 1), ColHeaderTags::Area, "Area");
    AddSummaryTable(m_sheet->Cells(atomRow + 1, 1), ColHeaderTags::AtomPct, "AtomPct");
    log.AddLine("Added summary tables.");

    const std::array<std::array<const char*, 3>, 3> charts{{
        {"Summary_BindingEnergy", "Binding Energy", "Added binding energy chart"},
        {"Summary_Area", "Area", "Added area chart"},
        {"Summary_AtomPct", "Atom%", "Added atom percent chart"},
    }};
    for (const auto& [name, title, done] : charts) {
        const auto block = m_book->NameRange(name);
        if (!block)
            excel::Refuse(std::string("Method 'Names' of object '_Workbook' failed: ") + name);
        AddSummaryChart(XValuesRange(*block), YValuesRange(*block), title);
        log.AddLine(done);
    }
    log.AddLine("Done generating report");
}

int Generator::AddSummaryTable(const excel::Range& start, int column, const std::string& what) {
    start.Cells(1, 1).SetValue("Summary Table for " + what);
    start.Cells(2, 2).SetValue("Cycle");
    start.Cells(2, 3).SetValue("EtchTime (s)");
    start.Cells(2, 4).SetValue("Depth");
    for (std::size_t k = 0; k < m_tags.size(); ++k)
        start.Cells(2, 5 + static_cast<int>(k)).SetValue(m_tags.KeyAt(k));
    const std::string depth = "=" + vb::CStr(m_etchRate) + " * RC[-1]/60";
    for (std::size_t t = 0; t < m_tables.size(); ++t) {
        const CompTable& table = m_tables[t];
        const int r = 3 + static_cast<int>(t);
        start.Cells(r, 1).SetValue(table.definedName());
        start.Cells(r, 2).SetValue(static_cast<double>(table.Cycle()));
        start.Cells(r, 3).SetValue(std::round(table.EtchTime() * 86400.0));
        start.Cells(r, 4).SetFormulaR1C1(depth);
        for (std::size_t k = 0; k < m_tags.size(); ++k) {
            const int tagRow = table.rowOfTag(m_tags.KeyAt(k));
            if (tagRow > 0 && table.tbl_range())
                start.Cells(r, 5 + static_cast<int>(k))
                    .SetFormula("=" +
                                table.tbl_range()->Cells(tagRow, column).Address(true, true, true));
        }
    }
    const int lastRow = 2 + static_cast<int>(m_tables.size());
    const int lastColumn = 4 + static_cast<int>(m_tags.size());
    const excel::Worksheet sheet = start.Parent();
    const excel::Range block =
        sheet.RangeOf(start.Cells(3, 1), start.Cells(std::max(lastRow, 3), lastColumn));
    sheet.Parent().AddName("Summary_" + UnderscoreSpaces(what),
                           "=" + block.Address(true, true, true));
    return start.Cells(3 + static_cast<int>(m_tables.size()), 1).Row();
}

excel::Range Generator::XValuesRange(const excel::Range& block) const {
    const int column = m_axisPref == DpEtchTime ? 3 : m_axisPref == DpCycle ? 2 : 4;
    return block.Cells(1, column).Resize(block.RowCount(), 1);
}

excel::Range Generator::YValuesRange(const excel::Range& block) const {
    return block.Cells(1, 5).Resize(block.RowCount(), std::max(1, block.ColumnCount() - 4));
}

void Generator::AddSummaryChart(const excel::Range& x, const excel::Range& y,
                                const std::string& title) {
    const excel::Chart chart = m_book->AddChart();
    chart.SetChartType(excel::xlXYScatter);
    for (int i = 1; i <= y.ColumnCount(); ++i) {
        const excel::Series series = chart.NewSeries();
        series.SetXValues(x);
        series.SetValues(y.Cells(1, i).Resize(y.RowCount(), 1));
        series.SetName(y.Cells(0, i).Text()); // the tag in the header row
        excel::Border border;
        border.lineStyle = excel::xlAutomatic;
        border.weight = excel::xlThin;
        series.SetBorder(border);
    }
    chart.SetName(title);
    chart.SetPlotAreaColorIndex(excel::xlColorIndexNone);
    if (!m_chartTitle.empty())
        chart.SetTitle(m_chartTitle);
    chart.Axes(excel::xlCategory).SetTitle(HorizAxisTitle(m_axisPref));
    chart.Axes(excel::xlValue).SetTitle(title);
    RunFormatCode(chart);
}

void Generator::RunFormatCode(const excel::Chart& ch) {
    try {
        DefaultFormatChart(ch);
    } catch (const std::exception& e) {
        MessageBox("Error running chart format script: " + descriptionOf(e), "",
                   MB_OK | MB_ICONINFORMATION);
    }
    for (int i = 1; i <= ch.SeriesCount(); ++i) {
        try {
            DefaultFormatSeries(ch, ch.SeriesAt(i));
        } catch (const std::exception& e) {
            MessageBox("Error running series format script: " + descriptionOf(e), "",
                       MB_OK | MB_ICONINFORMATION);
            break;
        }
    }
}

void Generator::DefaultFormatChart(const excel::Chart& ch) {
    excel::Border gridlines;
    gridlines.colorIndex = 57;
    gridlines.weight = excel::xlHairline;
    gridlines.lineStyle = excel::xlDot;
    ch.Axes(excel::xlValue).SetMajorGridlinesBorder(gridlines);
}

void Generator::DefaultFormatSeries(const excel::Chart& ch, const excel::Series& sr) {
    if (!m_lastChart || !(*m_lastChart == ch)) {
        m_lastChart = ch;
        m_colorCounter = 0;
    }
    const int32_t color = SeriesColors[static_cast<std::size_t>(m_colorCounter % 15)];
    excel::Border border;
    border.weight = excel::xlThin;
    border.lineStyle = excel::xlContinuous;
    border.color = color;
    sr.SetBorder(border);
    sr.SetMarker({excel::xlMarkerStyleAutomatic, color, color});
    sr.SetSmooth(false);
    sr.SetShadow(false);
    ++m_colorCounter;
}

// The workbook is written as a file and opened in the desktop's program for spreadsheets, where
// it belongs to the user.
void Generator::saveAndOpen(IMirlProfileObj* dp, ReportLog& log) {
    if (!m_book)
        return;
    try {
        std::string name = "Depth Profile Report";
        if (dp) {
            com::Bstr profileName;
            if (SUCCEEDED(dp->get_Name(&profileName)) && !profileName.str().empty())
                name = profileName.str() + " Report";
        }
        ui::CommonDialog dialog;
        dialog.Filter = "Excel Workbook (*.xlsx)|*.xlsx";
        dialog.DefaultExt = ".xlsx";
        dialog.FileName = name + ".xlsx";
        dialog.Flags = ui::cdlOFNOverwritePrompt | ui::cdlOFNPathMustExist | ui::cdlOFNHideReadOnly;
        if (!dialog.ShowSave()) {
            log.AddLine("The workbook was not saved.");
            return;
        }
        m_book->SaveAs(dialog.FileName);
        m_savedAs = std::filesystem::path(dialog.FileName);
        m_excel->SetVisible(true);
        if (const std::string failure = OpenFile(*m_savedAs); !failure.empty())
            log.AddLine("Unable to open " + m_savedAs->string() + ": " + failure);
    } catch (const std::exception& e) {
        log.AddLine(ErrorLine("Error saving the workbook", e));
    }
}

} // namespace profilereport
