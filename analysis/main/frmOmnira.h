// frmOmnira, the main window of MirlAnalysis ("Data Analysis"): the project tree Gproject1, the
// spectrum view ViewCtl1, the document panel DocCtl1 and the composition table Comptbl1 (created
// by ProgID from the registered libraries and reached late-bound), the menu and tool bar
// ActiveBar1, the six status boxes SStatxt(0..5) on SSPanel1 and the status bar StatusBar1.
// The hosted controls reach the window through its automation object (host()): CurrentProject,
// getpgraph and ClearLineStats.
//
//   const auto window = frmOmnira::Open({programFolder, commandLine});
//   if (!window)                   // refused: the program ends
//       return 1;
//   program::showOnWholeScreenThen(*window, [&] {
//       if (!window->LoadShown())  // the hosted controls, then the project: under the window
//           QApplication::exit(1);
//   });
//
// The start-up of the window's load runs in two parts around its first showing: LoadUntilShown,
// whose refusals end the program before any window is seen, and LoadShown, which sites the hosted
// controls (the servers they come from are loaded then), opens the project, hands the controls
// their values and reads the Scofield rows while the window is on the screen. The window's first
// activation waits for LoadShown.
#pragma once

#include "analysis/main/AdminWorkspace.h"
#include "platform/com/ComPtr.h"
#include "platform/com/EventSink.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
#include "platform/forms/Form.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/Event.h"
#include "platform/ui/ToolBarLayout.h"

#include <QMainWindow>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QSplitter;
class QStatusBar;
class QWidget;

namespace dao {
class Database;
class Recordset;
class Workspace;
} // namespace dao

namespace forms {
class ControlHost;
} // namespace forms

namespace ui {
class QtToolBar;
class Tool;
class ToolBar;
} // namespace ui

// One row of the program database's scofield table as the cursor read-out uses it: the line name
// (field 0) and its lower and upper binding-energy bounds (fields 4 and 5).
struct ScofieldRow {
    std::string line;
    double lower = 0;
    double upper = 0;
};

// The main window's menu and tool-bar layout: the menu bar "mnuOmniraBand", whose drop-downs are
// the pop-up bands, and the tool bar "PrintBar".
struct OmniraBarNames {
    static constexpr const char* menuBand = "mnuOmniraBand";
    static constexpr const char* printBar = "PrintBar";
    static constexpr int mostRecentMarker = 99; // mnuMR1..mnuMR4
    static constexpr int viewMarker = 66;       // mnuProject, mnuRecipe
};

class frmOmnira : public forms::Form<QMainWindow> {
public:
    // What the program starts with: its folder (programdb.mdb, vozorura.mdw, MirlProfile) and its
    // whole command line (a project database path, or empty).
    struct Startup {
        std::filesystem::path programFolder;
        std::string commandLine;
    };

    // Builds the window: its bars, panes and status boxes; the hosted controls are sited by
    // LoadShown.
    explicit frmOmnira(Startup startup, QWidget* parent = nullptr);
    ~frmOmnira() override;
    frmOmnira(const frmOmnira&) = delete;
    frmOmnira& operator=(const frmOmnira&) = delete;

    // ---- frmOmnira.cpp: start-up, activation, layout and the members the controls call ----

    // The window made and loaded up to its showing (LoadUntilShown), as the program starts it:
    // null when the program must end, its message shown.
    static std::unique_ptr<frmOmnira> Open(Startup startup);

    // The start-up of the window's load, both parts: false when the program must end.
    bool Form_Load();
    // Up to the showing: the configuration key, the administrative workspace and the program
    // database; false when one is missing and the program must end (the message was shown).
    bool LoadUntilShown();
    // Under the shown window: sites the hosted controls, then opens the command line's project,
    // hands the controls their start-up values, reads the Scofield rows and gives the view the
    // program database; lays the panes out and runs a first activation that came meanwhile. False
    // when a hosted control cannot be created (the window cannot live without it; the message was
    // shown): the program ends. A failure after that is shown and leaves the window open.
    bool LoadShown();
    // The first activation hands the view to the document panel and the table; later ones do
    // nothing. Run from the window's activation event; callable directly.
    void Form_Activate();
    // Lays the splitter over the inner area above the status bar.
    void Form_Resize();

    // The path of the open project database; empty until a project is opened.
    const std::string& CurrentProject() const { return m_currentProject; }
    // The view control ViewCtl1.
    IDispatch* getpgraph() const { return ViewCtl1(); }
    // Empties all six status boxes.
    void ClearLineStats();
    // The window's automation object (CurrentProject, getpgraph, ClearLineStats), as the hosted
    // controls are given it.
    IDispatch* host() const { return m_host.get(); }

    // The hosted controls, late-bound.
    IDispatch* Gproject1() const;
    IDispatch* ViewCtl1() const;
    IDispatch* DocCtl1() const;
    IDispatch* Comptbl1() const;
    forms::ControlHost& controls() const { return *m_controls; }

    // The menu and tool bar.
    ui::ToolBar& ActiveBar1() const;
    ui::QtToolBar& ActiveBar1View() const { return *m_bar; }
    // The open dialog of the Open command.
    ui::CommonDialog& ComDlg1() { return m_comDlg1; }

    // The status boxes 0..5 and the status bar's panels 1..5.
    QPlainTextEdit& SStatxt(int index) const;
    std::string StatusText(int index) const;
    void SetStatusText(int index, const std::string& text);
    QStatusBar& StatusBar1() const;
    std::string PanelText(int panel) const;
    void SetPanelText(int panel, const std::string& text);

    // The program-wide state.
    const std::filesystem::path& ProgramFolder() const { return m_startup.programFolder; }
    // The arguments that open the project's first depth profile (its raw data unit) in
    // MirlProfile: -f=<project>, -r=1, -n=<document number>; none without a project or a depth
    // profile in it.
    static std::vector<std::string> ProfileArguments(const std::string& project);
    const std::shared_ptr<dao::Database>& ProgramDatabase() const { return m_programDb; }
    const std::shared_ptr<dao::Workspace>& Workspace() const { return m_workspace; }
    const std::vector<ScofieldRow>& ScofieldRows() const { return m_scofield; }
    // "project" at start; "Project" or "Recipe" after the View commands.
    const std::string& TreeViewName() const { return m_treeViewName; }
    void SetTreeViewName(std::string name) { m_treeViewName = std::move(name); }
    // The report designer's print queue, made on first use by the print commands.
    com::ComPtr<IDispatch>& PrintQueue() { return m_printQueue; }

    // ---- frmOmniraProject.cpp: opening a project and the most-recent list ----

    // Makes the database at path the current project: false for "*.mdb", an empty or a missing
    // path (the last reported as "Project not found") or a failed opening.
    bool OpenProject(const std::string& path);
    // A drop-down of the bar about to open: refills its most-recent tools from qryMostRecent.
    void ActiveBar1_BandOpen(ui::Tool& band);

    // ---- frmOmniraEvents.cpp: the answers to the hosted controls' events ----

    void Gproject1_LoadRequested(IDispatch* req, const std::string& dbname, bool replace);
    void Gproject1_SpectrumSelected(const std::string& persist, const std::string& db,
                                    const std::string& project, const std::string& exp, LONG id,
                                    const std::string& name);
    void Gproject1_SpectrumUnSelected(const std::string& db, const std::string& project,
                                      const std::string& exp, LONG id);
    void Gproject1_UnSelectTempSpec();
    void ViewCtl1_SpectrumChanged(IDispatch* ospec, IDispatch* nspec);
    void ViewCtl1_STrack(double kvev, double trackDataX, bool etype);
    void DocCtl1_DocStatus(const std::string& msg);
    // A click on a status bar panel (1..5).
    void StatusBar1_PanelClick(int panel);

    // ---- frmOmniraCommands.cpp: the menu and tool-bar commands ----

    // A click on a tool of ActiveBar1: runs the command of that name (without regard to case).
    void ActiveBar1_ToolClick(const std::string& toolName);
    // Opens the project database editor on the tree's selected node; reselect: select the node
    // the editor left selected.
    void EditProjectDatabase(bool reselect);
    // SaveDoc (asNew false) and SaveDocAs (asNew true): the document panel's analysis save.
    void SaveDoc(bool asNew);
    // saveas: the document's path, name and description through the save-as dialog, then the
    // save in place.
    void saveas();

    // Whether the view holds an analysis changed since it was loaded or saved.
    bool HasUnsavedAnalysis();

protected:
    // Every close (the close box, Exit, the backup and compaction requests) first offers to save
    // an unsaved analysis: Yes saves it (and stays open when it was not saved), No discards it,
    // Cancel keeps the window open.
    bool QueryUnload(forms::UnloadMode mode) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // frmOmnira.cpp
    void buildWindow();
    void buildStatusBoxes(QWidget& panel);
    void buildStatusBar();
    void siteControls();
    void connectEvents();
    void handStartupValues();
    void readScofield();
    static void startupError(const std::exception& e);
    // frmOmniraProject.cpp
    void loadProject(const std::string& path);
    // frmOmniraEvents.cpp
    void takeSelection(IDispatch* found, LONG groupId, const std::string& persist);

    Startup m_startup;
    com::ComPtr<IDispatch> m_host;
    std::unique_ptr<forms::ControlHost> m_controls;
    ui::QtToolBar* m_bar = nullptr; // children of the window
    QSplitter* m_splitter = nullptr;
    QWidget* m_statusPanel = nullptr;
    std::array<QPlainTextEdit*, 6> m_statusBoxes{};
    std::array<QLabel*, 5> m_panels{};
    QStatusBar* m_statusBar = nullptr;
    ui::CommonDialog m_comDlg1;
    std::vector<ui::Subscription> m_barEvents;
    std::vector<com::Connection> m_controlEvents;

    std::shared_ptr<dao::Workspace> m_workspace;
    std::shared_ptr<dao::Database> m_programDb;
    std::string m_currentProject;
    std::string m_treeViewName = "project";
    std::vector<ScofieldRow> m_scofield;
    com::ComPtr<IDispatch> m_printQueue;
    bool m_startupStopped = false; // a failure up to the showing stopped the start-up's steps
    bool m_loaded = false;         // LoadShown has run
    bool m_activated = false;

    // The selection collection of the last tree selection and where it came from.
    com::ComPtr<IDispatch> m_selection;
    std::string m_selectionDb;
    std::string m_selectionProject;
    std::string m_selectionExperiment;
};

// Whether a row of the recordset has ProjectName equal to the name (without regard to case); the
// recordset then stands on its first row. A failure shows its text ("ProjectInMostRecent()") and
// answers false.
bool ProjectInMostRecent(dao::Recordset& recordset, const std::string& name);

// The texts the window's event answers show: a spot size code's text ("off", "150", ... "L3",
// empty for any other code), the five region parameter lines of a spectrum (CR LF between them),
// the Scofield lines whose bounds hold an energy (each followed by two spaces), and a value
// rounded half up to three decimals.
std::string SpotSizeText(LONG code);
std::string RegionParameters(IDispatch* spectrum);
std::string ScofieldLinesAt(const std::vector<ScofieldRow>& rows, double energy);
double RoundTo3(double value);

// The main window's bands and tools, as the window builds ActiveBar1.
ui::ToolBarLayout OmniraToolBarLayout();
