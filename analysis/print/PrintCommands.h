// The print commands of the main window frmOmnira: prAddQue, mnuAllRegQ, prPreview, prPrintNow,
// prEmpty, prDesign, prSelectTemplate and print, with the print queue they drive, the choice of
// the table that goes with a region (AllRegionsFitted) and the print through the print hook. The
// command dispatcher calls one member per command; the main window shows what the status
// listener hands it in its status boxes 3 (entries in the queue) and 4 (the template's name).
// The viewer controls, the dialogs and the hook are reached through a PrintHost; ViewerPrintHost
// (ViewerPrintHost.h) is the one over the view, the document panel and the composition table.
#pragma once

#include "Viewer/interfaces/MirlViewerTypes.h"
#include "analysis/print/PrintQueue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace analysis {

// Pages of the composition table (Comptbl.pagenum).
inline constexpr int16_t AreasPage = 1;
inline constexpr int16_t PeakTablePage = 2;
inline constexpr int16_t CompositionTablePage = 3;

// Whether the current spectrum's composition groups were fitted.
struct GroupFits {
    bool anyFitted = false;
    bool anyNotFitted = false;
    bool hasGroups() const { return anyFitted || anyNotFitted; }
};

// How the table page of a printed region is settled (AllRegionsFitted): the shown page is kept,
// the composition table is taken, or the table choice dialog asks.
enum class TableRule { Keep, Composition, Ask };
TableRule tableRuleFor(const GroupFits& fits, int16_t page);

// What frmSelectTemplate hands back: its TemplateName and TemplatePath.
struct TemplateChoice {
    std::string name;
    std::string folder; // ends with the separator
};

class PrintHost;

// The print hook (OmniraPrintHook.FormHelper): prints the active region at once.
class PrintHook {
public:
    virtual ~PrintHook() = default;
    virtual void Run(PrintHost& host) = 0;
};

// The main window's side of printing: its view, document panel and composition table, the two
// dialogs and the print hook.
class PrintHost {
public:
    virtual ~PrintHost() = default;

    // The view (ViewCtl1).
    virtual bool CursorVisible() = 0;
    virtual void SetCursorVisible(bool visible) = 0;
    virtual void ApplyChartSpecialSetting(int32_t role) = 0;
    virtual void Repaint() = 0;
    // SetChartTitle ("", False, False) and SetChartFooter ("", False).
    virtual void RefreshTitleAndFooter() = 0;
    virtual GroupFits CurrentGroupFits() = 0;
    // The chart picture: the chart with a white panel and no background picture, written to a
    // file; the panel is set back afterwards.
    virtual void WriteChartPicture(const std::filesystem::path& path) = 0;

    // The document panel (DocCtl1).
    virtual int32_t NumRowsScanlist() = 0;
    virtual void ChangeScanlist(int32_t col, int32_t row) = 0;

    // The composition table (Comptbl1).
    virtual int16_t TablePage() = 0;
    virtual void SetTablePage(int16_t page) = 0;
    // The table's workbook written to a file that the quick print preview reads back.
    virtual void WriteTableWorkbook(const std::filesystem::path& path) = 0;

    // The region as it looks now: the chart and the table's shown page.
    virtual ReportEntry CaptureRegion() = 0;

    // CmptblPrintDialog, shown modally with "Include Peak Table" preselected or not; true when
    // "Include Composition Table" is chosen.
    virtual bool ChooseCompositionTable(bool peakTablePreselected) = 0;
    // frmSelectTemplate: LoadTempName (name, folder), shown modally, its choice read back.
    virtual TemplateChoice ChooseTemplate(const std::string& name, const std::string& folder) = 0;
    // The print hook, created for each print; null when it is not available.
    virtual std::unique_ptr<PrintHook> CreatePrintHook() = 0;
};

// Splits a path at its last separator: the argument keeps the part up to and including it, the
// result is the rest; a path without separator is returned whole and the argument becomes empty.
std::string SplitPath(std::string& path);

// The standard template folder: the program folder's "Templates" folder, with a separator.
std::string standardTemplateFolder(const std::filesystem::path& programFolder);

class PrintCommands {
public:
    // programFolder: where the Templates folder and the print files lie.
    PrintCommands(PrintHost& host, std::filesystem::path programFolder,
                  std::shared_ptr<ReportOutput> output);

    // Status boxes 3 and 4 of the main window: (box, text).
    using StatusListener = std::function<void(int box, const std::string& text)>;
    void SetStatusListener(StatusListener listener) { m_status = std::move(listener); }

    // frmOmnira.PrintQueue: created on first use.
    PrintQueue& printQueue();

    // The commands.
    void prAddQue();
    void mnuAllRegQ();
    void prPreview();
    void prPrintNow();
    void prEmpty();
    void prDesign();
    void prSelectTemplate();
    void print();

    // The steps they share.
    void AddActiveRegionToPrintQueue();
    // Settles the table page for the region; returns the page shown before.
    int16_t AllRegionsFitted();
    void PrintThroughHook();

    std::string StandardTemplateFolder() const { return standardTemplateFolder(m_programFolder); }
    // The chart picture "mychart.wmf" and the table workbook "__S.xls" of the print command.
    std::filesystem::path ChartPictureFile() const;
    std::filesystem::path TableWorkbookFile() const;

private:
    void showEntries(const std::string& caption);
    void setStatus(int box, const std::string& text) const;

    PrintHost& m_host;
    std::filesystem::path m_programFolder;
    std::shared_ptr<ReportOutput> m_output;
    std::unique_ptr<PrintQueue> m_queue;
    StatusListener m_status;
};

// Status box texts.
inline constexpr int QueueStatusBox = 3;
inline constexpr int TemplateStatusBox = 4;
inline constexpr const char* EntriesInReportText = "Entries in Report = ";
inline constexpr const char* EntriesToReportText = "Entries to Repot = ";
inline constexpr const char* ReportIsEmptyText = "Report is Empty";
inline constexpr const char* TemplateText = "Template: ";
inline constexpr const char* PrintHookMissingText = "Print Hook not available";
inline constexpr const char* AddToQueueErrorText = "Error in AddToPrintQue: ";

// The print command's files in the program folder, which the quick print preview reads.
inline constexpr const char* ChartPictureName = "mychart.wmf";
inline constexpr const char* TableWorkbookName = "__S.xls";

// The report designer's per-user key and value of the chosen template.
inline constexpr const char* ReportDesignerKey = "SOFTWARE\\Norvane\\Trellin";
inline constexpr const char* ReportPathValue = "FrReportPath";

} // namespace analysis
