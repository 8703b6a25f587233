// The capture program's main window on screen ("VEZO Capture"): the menu bar ActiveBar1, the
// recipe fields and the operator box along the top, the splitter with the project and recipe tree
// TreeView1 beside the recipe panel (grid, row buttons, run buttons, time boxes), the spectrum
// view pgraph1 beside the document control DocCtl1 (created by ProgID from the registered viewer
// library), and the five-panel status bar StatusBar1. It implements MoldedMainView for its model
// MoldedMain, which it owns, and installs the process's window services (timers, panel, stage,
// recipe and wait windows) for its lifetime.
//
//   frmMoldedMain window({programFolder, project});
//   if (!window.model().Form_Load()) return 1;
//   window.showMaximized();
#pragma once

#include "capture/main/MoldedMain.h"
#include "platform/com/EventSink.h"
#include "platform/forms/Form.h"

#include <QMainWindow>
#include <array>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStatusBar;

namespace forms {
class ControlHost;
}
namespace ui {
class QtToolBar;
class Tool;
struct ToolBarLayout;
} // namespace ui
namespace grid {
class SpreadPrinter;
}
namespace capture::globalsforms {
class QtTimerDriver;
class WaitWindowView;
} // namespace capture::globalsforms
namespace capture::panelforms {
class QtPanelWindows;
}
namespace capture::stageforms {
class QtStageWindows;
class StageRecipeWindows;
} // namespace capture::stageforms
namespace capture::recipeforms {
class RecipePanel;
}
namespace capture::project {
class ProjectTreeWidget;
}
namespace capture::commands {
class AnalysisHandOver;
class CommandDispatcher;
} // namespace capture::commands

namespace capture::mainforms {

class MoldedMainCommands;

class frmMoldedMain : public forms::Form<QMainWindow>, public capture::main::MoldedMainView {
public:
    explicit frmMoldedMain(capture::main::MoldedMain::Startup startup, QWidget* parent = nullptr);
    ~frmMoldedMain() override;
    frmMoldedMain(const frmMoldedMain&) = delete;
    frmMoldedMain& operator=(const frmMoldedMain&) = delete;

    capture::main::MoldedMain& model() { return *m_model; }
    capture::recipeforms::RecipePanel& recipePanel() { return *m_recipe; }
    ui::QtToolBar& ActiveBar1() { return *m_bar; }
    // The project and recipe tree, once the start-up has made it.
    capture::project::ProjectTreeWidget* TreeView1() { return m_treeWidget; }
    forms::ControlHost& controls() { return *m_controls; }
    capture::stageforms::QtStageWindows& stageWindows() { return *m_stage; }
    // The common dialog's printer: its set-up dialog and the recipe grid's print, its settings
    // kept for the program's run.
    grid::SpreadPrinter& ComDlg1() { return *m_comDlg1; }

    // MoldedMainView
    com::ComPtr<IDispatch> ViewControl() override;
    com::ComPtr<IDispatch> DocumentControl() override;
    capture::recipe::VezoScript::Controls RecipeControls() override;
    void SetPanelText(int panel, const std::string& text) override;
    std::string PanelText(int panel) const override;
    std::string UserText() const override;
    void SetUserText(const std::string& text) override;
    void ShowRecipeFields(const std::string& category, const std::string& name,
                          const std::string& description) override;
    void SetPauseDown(bool down) override;
    void SetToolEnabled(const std::string& tool, bool enabled) override;
    void SetToolChecked(const std::string& tool, bool checked) override;
    void DoEvents() override;
    void ServeWindow() override;
    void ShowMotionControlPnl(bool show) override;
    void UnloadControlPanel() override;
    void ShowBigDisplay() override;
    void EditActiveCell() override;
    void CloseWindow() override;
    QWidget* FormWidget() override { return this; }
    void ShowProjectTree(capture::project::ProjectTree& tree) override;
    void FocusTree() override;
    void ShowBackupForm(const std::string& currentProject) override;
    void ShowTestInformation() override;
    void SetCaption(const std::string& caption) override;
    void SetRecentProjects(const std::vector<capture::project::RecentProject>& entries) override;
    int32_t Left() const override;
    int32_t Top() const override;
    int32_t GridLeft() const override;
    int32_t GridTop() const override;

    // Form_Resize: the splitter fills the inner area above the status bar.
    void Form_Resize();

protected:
    bool QueryUnload(forms::UnloadMode mode) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    QWidget* buildTop();
    void buildStatusBar();
    void siteControls();
    void connectEvents();
    void toolClicked(const std::string& tool);
    void toolClicked(ui::Tool& tool);

    std::unique_ptr<capture::globalsforms::QtTimerDriver> m_timers;
    std::unique_ptr<capture::panelforms::QtPanelWindows> m_panelWindows;
    std::unique_ptr<capture::globalsforms::WaitWindowView> m_wait;
    std::unique_ptr<capture::stageforms::QtStageWindows> m_stage;
    std::unique_ptr<capture::stageforms::StageRecipeWindows> m_recipeWindows;
    std::unique_ptr<forms::ControlHost> m_controls;
    std::unique_ptr<grid::SpreadPrinter> m_comDlg1;
    ui::QtToolBar* m_bar = nullptr; // children of the window
    QSplitter* m_splitter = nullptr;
    QWidget* m_treePane = nullptr;
    capture::project::ProjectTreeWidget* m_treeWidget = nullptr;
    capture::recipeforms::RecipePanel* m_recipe = nullptr;
    QLineEdit* m_category = nullptr;
    QLineEdit* m_recipeName = nullptr;
    QLineEdit* m_description = nullptr;
    QLineEdit* m_user = nullptr;
    std::array<QLabel*, 5> m_panels{};
    QStatusBar* m_statusBar = nullptr;
    std::vector<ui::Subscription> m_subscriptions;
    std::vector<ui::Subscription> m_treeOptions; // the tree's view options follow their models
    std::vector<com::Connection> m_controlEvents;
    std::string m_focusText;     // a recipe field's text when it got the focus
    bool m_passingKey = false;   // a key handed on to the control with the focus
    bool m_closePending = false; // a close from code waits for the event loop
    std::unique_ptr<capture::main::MoldedMain> m_model;
    std::unique_ptr<MoldedMainCommands> m_commands;
    std::unique_ptr<capture::commands::AnalysisHandOver> m_analysis;
    std::unique_ptr<capture::commands::CommandDispatcher> m_dispatcher;
};

} // namespace capture::mainforms
