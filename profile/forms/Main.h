// TMainForm ("XPS Depth Profile Viewer"), the viewer's one top-level window: the tool bar
// (open, save, save as, chart format, graph export, the element and cycle boxes, go to template,
// the three mode buttons, propagate, make report, preview), the page control whose first page is
// the spectrum tool panel and whose other pages chart one element each, the groups window's panel
// at the right and the status line. It owns the depth profile matrix and follows it through the
// matrix's events; its commands load and save the profile, propagate fits and export.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"
#include "platform/forms/Form.h"
#include "profile/DpManager.h"
#include "profile/OpenRequest.h"

#include <QMainWindow>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolButton;

namespace profile {

class TProfileChart;
class TSpectrumTool;

class TMainForm : public forms::Form<QMainWindow> {
public:
    // Builds the window and its wiring, loads the preferences, then opens the profile the
    // command line names; an error of that open leaves the constructor.
    explicit TMainForm(const std::vector<std::string>& argv = {},
                       const CommandLineParser& parser = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // ---- Part of the window the other units and the tests reach ----
    TDpManager matrix;
    TSpectrumTool* tool;
    bool modified = false;
    std::string sourceDb;

    QWidget* SpeedBar;
    QToolButton* SpeedButtonFileOpen;
    QToolButton* SpeedButtonFileSave;
    QToolButton* SpeedButtonFileSaveAs;
    QToolButton* cmdFormatChart;
    QToolButton* cmdExportGraphs;
    QComboBox* ComboBoxElems;
    QComboBox* ComboBoxCycle;
    QToolButton* btnTemplate;
    QToolButton* SpeedButtonZoom;
    QToolButton* SpeedButtonAreaMode;
    QToolButton* SpeedButtonPeakMode;
    QToolButton* SpeedButtonPropagate;
    QToolButton* SpeedButtonRecalculate;
    QToolButton* BtnPreview;
    QTabWidget* PageControl1;
    QWidget* DetailSheet;
    QSplitter* Splitter1;
    QWidget* PanelTool;
    QStatusBar* StatusLine;

    // Loading (the command line and the Open button) and saving.
    void OpenFromCommandLine(const std::string& path, int32_t id, bool isRaw);
    void FileOpen();
    // Opens the unit (found anew by its kind and number in the database, after the question
    // when the database would be upgraded or repaired); false when the user said no.
    bool OpenProfile(const std::string& path, IUnknown* unit);
    void FileSave();
    void FileSaveAs();

    // The commands and handlers.
    void AppIdle();
    std::string SelectedElementName() const;
    void SelectElementItem(const std::string& name);
    void FillCycleBox(const std::string& name);
    void SelectCycleItem(int32_t cycle);
    void RemoveProfileTabs();
    void AddProfileTab(const std::string& name);
    void RefreshProfileTabs();
    void ComboBoxElemsChange();
    void ComboBoxCycleChange();
    void SpeedButtonZoomClick(int tag);
    void SpeedButtonPropagateClick();
    void btnTemplateClick();
    void BtnPreviewClick();
    void cmdExportGraphsClick();
    void ExportGraphs(const std::string& folder, const std::string& base, bool withText);
    void cmdFormatChartClick();
    void SpeedButtonRecalculateClick();
    TProfileChart* ProfilePage(const std::string& name) const;

protected:
    bool QueryUnload(forms::UnloadMode mode) override;
    bool Unload() override;

private:
    void OnActiveChanged(TDpManager& m, const DpMemberRef& ref);
    void OnTemplateChanged(TDpManager& m, const DpMemberRef& ref);
    void OnSpectrumChanged(TDpManager& m, const DpMemberRef& ref);
    void ToolRegionCommitted(ISpectrumDataset* spectrum);
    void ToolComputeCompTable(ISpectrumDataset* spectrum, TCompTable* table);
    void ShowProfile(const com::ComPtr<IEDoc>& doc, const std::string& path);
    void buildToolBar();
    bool confirmUpdate(const std::string& path);

    bool m_preferencesSaved = false;
};

} // namespace profile
