#include "analysis/print/PrintCommands.h"

#include "platform/com/CallFault.h"
#include "platform/registry/Registry.h"
#include "platform/ui/MessageBox.h"

#include <exception>
#include <system_error>

namespace analysis {

namespace {

// The commands skip a failing step and go on with the next.
template <typename Step> void skipFailure(Step step) {
    com::passOverFailure(step);
}

void removeIgnoringFailure(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

std::string readReportPath() {
    reg::Key key;
    if (key.open(HKEY_CURRENT_USER, ReportDesignerKey) != ERROR_SUCCESS)
        return {};
    std::string path;
    if (reg::getString(key.get(), ReportPathValue, &path) != ERROR_SUCCESS)
        return {};
    return path;
}

void writeReportPath(const std::string& path) {
    reg::Key key;
    // The designer's key is created when missing: no designer has made it on this system.
    if (key.create(HKEY_CURRENT_USER, ReportDesignerKey) != ERROR_SUCCESS)
        throw std::runtime_error("The key of the report template cannot be opened");
    if (reg::setString(key.get(), ReportPathValue, path) != ERROR_SUCCESS)
        throw std::runtime_error("The report template cannot be stored");
}

} // namespace

std::string SplitPath(std::string& path) {
    const auto at = path.find_last_of(std::filesystem::path::preferred_separator);
    if (at == std::string::npos) {
        std::string whole = std::move(path);
        path.clear();
        return whole;
    }
    std::string name = path.substr(at + 1);
    path.erase(at + 1);
    return name;
}

TableRule tableRuleFor(const GroupFits& fits, int16_t page) {
    if ((fits.anyNotFitted && page == CompositionTablePage) ||
        (fits.anyFitted && page == PeakTablePage))
        return TableRule::Keep;
    if (!fits.hasGroups())
        return TableRule::Composition;
    return TableRule::Ask;
}

PrintCommands::PrintCommands(PrintHost& host, std::filesystem::path programFolder,
                             std::shared_ptr<ReportOutput> output)
    : m_host(host), m_programFolder(std::move(programFolder)), m_output(std::move(output)) {}

PrintQueue& PrintCommands::printQueue() {
    if (!m_queue) {
        m_queue = std::make_unique<PrintQueue>(m_output);
        // The queue starts with the template chosen last, as the designer does.
        skipFailure([&] { m_queue->SetTemplatePath(readReportPath()); });
    }
    return *m_queue;
}

void PrintCommands::prAddQue() {
    skipFailure([&] { m_host.RefreshTitleAndFooter(); });
    AddActiveRegionToPrintQueue();
    showEntries(EntriesInReportText);
}

void PrintCommands::mnuAllRegQ() {
    int32_t rows = 0;
    skipFailure([&] { rows = m_host.NumRowsScanlist(); });
    for (int32_t row = 1; row <= rows; ++row) {
        skipFailure([&] { m_host.ChangeScanlist(1, row); });
        prAddQue();
    }
}

void PrintCommands::prPreview() {
    if (printQueue().Count() == 0)
        AddActiveRegionToPrintQueue();
    skipFailure([&] { printQueue().Output(true); });
    showEntries(EntriesToReportText);
}

void PrintCommands::prPrintNow() {
    if (printQueue().Count() == 0)
        AddActiveRegionToPrintQueue();
    skipFailure([&] { printQueue().Output(false); });
    printQueue().Clear();
    setStatus(QueueStatusBox, ReportIsEmptyText);
}

void PrintCommands::prEmpty() {
    printQueue().Clear();
    setStatus(QueueStatusBox, ReportIsEmptyText);
}

void PrintCommands::prDesign() {
    skipFailure([&] { printQueue().Design(true); });
}

void PrintCommands::prSelectTemplate() {
    std::string folder = printQueue().TemplatePath();
    const std::string name = SplitPath(folder);
    if (folder.empty())
        folder = StandardTemplateFolder();
    TemplateChoice choice{name, folder};
    skipFailure([&] { choice = m_host.ChooseTemplate(name, folder); });
    const std::string chosen = choice.folder + choice.name;
    printQueue().SetTemplatePath(chosen);
    skipFailure([&] { writeReportPath(chosen); });
    std::string chosenFolder = chosen;
    setStatus(TemplateStatusBox, TemplateText + SplitPath(chosenFolder));
}

void PrintCommands::print() {
    removeIgnoringFailure(ChartPictureFile());
    skipFailure([&] { m_host.WriteChartPicture(ChartPictureFile()); });
    removeIgnoringFailure(TableWorkbookFile());
    skipFailure([&] { m_host.WriteTableWorkbook(TableWorkbookFile()); });
    PrintThroughHook();
}

void PrintCommands::AddActiveRegionToPrintQueue() {
    bool cursorShown = false;
    std::optional<int16_t> pageBefore;
    try {
        cursorShown = m_host.CursorVisible();
        m_host.SetCursorVisible(false);
        m_host.ApplyChartSpecialSetting(PrintSetting);
        pageBefore = AllRegionsFitted();
        printQueue().AddRegion(m_host.CaptureRegion());
        m_host.ApplyChartSpecialSetting(WorkSpaceSetting);
        m_host.Repaint();
        m_host.SetCursorVisible(cursorShown);
        m_host.SetTablePage(*pageBefore);
    } catch (const std::exception& error) {
        // The view and the table are as they were before the failed add while the error shows.
        skipFailure([&] { m_host.ApplyChartSpecialSetting(WorkSpaceSetting); });
        skipFailure([&] { m_host.Repaint(); });
        skipFailure([&] { m_host.SetCursorVisible(cursorShown); });
        if (pageBefore)
            skipFailure([&] { m_host.SetTablePage(*pageBefore); });
        MsgBox(AddToQueueErrorText + std::string(error.what()));
    }
}

int16_t PrintCommands::AllRegionsFitted() {
    const GroupFits fits = m_host.CurrentGroupFits();
    const int16_t page = m_host.TablePage();
    switch (tableRuleFor(fits, page)) {
    case TableRule::Keep:
        break;
    case TableRule::Composition:
        m_host.SetTablePage(CompositionTablePage);
        break;
    case TableRule::Ask:
        m_host.SetTablePage(m_host.ChooseCompositionTable(fits.anyFitted) ? CompositionTablePage
                                                                          : PeakTablePage);
        break;
    }
    return page;
}

void PrintCommands::PrintThroughHook() {
    std::unique_ptr<PrintHook> hook;
    skipFailure([&] { hook = m_host.CreatePrintHook(); });
    if (!hook) {
        MsgBox(PrintHookMissingText);
        return;
    }
    skipFailure([&] { m_host.ApplyChartSpecialSetting(PrintSetting); });
    skipFailure([&] { hook->Run(m_host); });
    skipFailure([&] { m_host.ApplyChartSpecialSetting(WorkSpaceSetting); });
}

std::string standardTemplateFolder(const std::filesystem::path& programFolder) {
    return (programFolder / "Templates").string() +
           std::string(1, std::filesystem::path::preferred_separator);
}

std::filesystem::path PrintCommands::ChartPictureFile() const {
    return m_programFolder / ChartPictureName;
}

std::filesystem::path PrintCommands::TableWorkbookFile() const {
    return m_programFolder / TableWorkbookName;
}

void PrintCommands::showEntries(const std::string& caption) {
    setStatus(QueueStatusBox, caption + std::to_string(printQueue().Count()));
}

void PrintCommands::setStatus(int box, const std::string& text) const {
    if (m_status)
        m_status(box, text);
}

} // namespace analysis
