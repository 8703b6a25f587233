// The print host over the main window's viewer controls: the view (ViewCtl), the document panel
// (DocCtl) and the composition table (Comptbl), reached through their interfaces, with the table
// choice dialog, the template choice dialog and the print hook of this library. The main window
// makes one and hands it to its PrintCommands:
//   ViewerPrintHost host(viewCtl, docCtl, comptbl, programFolder, this);
//   PrintCommands printing(host, programFolder, std::make_shared<ReportPrinter>(this));
#pragma once

#include "analysis/print/PrintCommands.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <memory>

class CmptblPrintDialog;

namespace analysis {

class ViewerPrintHost : public PrintHost {
public:
    ViewerPrintHost(IDispatch* view, IDispatch* docPanel, IDispatch* comptbl,
                    std::filesystem::path programFolder, QWidget* parent = nullptr);
    ~ViewerPrintHost() override;

    bool CursorVisible() override;
    void SetCursorVisible(bool visible) override;
    void ApplyChartSpecialSetting(int32_t role) override;
    void Repaint() override;
    void RefreshTitleAndFooter() override;
    GroupFits CurrentGroupFits() override;
    void WriteChartPicture(const std::filesystem::path& path) override;
    int32_t NumRowsScanlist() override;
    void ChangeScanlist(int32_t col, int32_t row) override;
    int16_t TablePage() override;
    void SetTablePage(int16_t page) override;
    void WriteTableWorkbook(const std::filesystem::path& path) override;
    ReportEntry CaptureRegion() override;
    bool ChooseCompositionTable(bool peakTablePreselected) override;
    TemplateChoice ChooseTemplate(const std::string& name, const std::string& folder) override;
    std::unique_ptr<PrintHook> CreatePrintHook() override;

    IDispatch* view() const { return m_view.get(); }
    IDispatch* comptbl() const { return m_comptbl.get(); }

private:
    com::ComPtr<IDispatch> m_view;
    com::ComPtr<IDispatch> m_docPanel;
    com::ComPtr<IDispatch> m_comptbl;
    std::filesystem::path m_programFolder;
    QPointer<QWidget> m_parent;
    // Created on first use, then only hidden and shown again.
    std::unique_ptr<CmptblPrintDialog> m_tableDialog;
};

} // namespace analysis
