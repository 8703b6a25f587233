// MoldedMain, the main window of the capture program MirlCapture, as a model free of any GUI
// toolkit: its start-up and close, the state engine that keeps the recipe editor in one of its
// states, run control (the run buttons, pause, stop at the end of the scan, immediate abort) and
// the checks before a run starts with the overwrite protection of captured results. It is the
// main window that the capture libraries reach (MainWindowHost) and that the acquisition executor
// reaches (ExecutorHost), and it owns the recipe object and the executor. Its window
// (forms/frmMoldedMain.h) implements MoldedMainView and forwards the user's acts here.
//
//   frmMoldedMain window(startup);       // builds the controls and a MoldedMain over them
//   if (!window.model().Form_Load())    // refused: the message was shown, the program ends
//       return 1;
//
// The program itself shows the window between the two parts of Form_Load: LoadUntilShown, whose
// refusals end the program before any window is seen, and LoadInstrument, which leaves the
// spectrometer idle while the window shows what it does (a failure there leaves the window open).
//
// The members live in files by concern: MoldedMain.cpp (start-up and close), StateEngine.cpp,
// RunControl.cpp (run buttons, StartRun, pause, stop, abort, the cursor read-out), RunChecks.cpp
// (the "Run" event) and ProjectLink.cpp (the project database, its tree and the restore).
// User-interface thread only.
#pragma once

#include "capture/globals/MainWindowHost.h"
#include "capture/project/Project.h"
#include "capture/recipe/VezoScript.h"
#include "capture/run/Executor.h"
#include "capture/run/ExecutorHost.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
#include "platform/ui/Event.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;
class clsDetPram;

namespace dao {
class Database;
class Workspace;
} // namespace dao

namespace capture {
class RegKey;
} // namespace capture

namespace capture::main {

// Texts of the main window.
inline constexpr const char* Caption = "VEZO Capture";
inline constexpr const char* DetectorKey = "SOFTWARE\\Norvane\\Veltro\\Configuration\\Detector";
inline constexpr const char* ProgramDatabaseName = "programdb.mdb";
inline constexpr const char* RecoveryFileName = "vezo.save";

// What the model asks of its window.
class MoldedMainView {
public:
    virtual ~MoldedMainView() = default;

    // The hosted spectrum view pgraph1 and document control DocCtl1.
    virtual com::ComPtr<IDispatch> ViewControl() = 0;
    virtual com::ComPtr<IDispatch> DocumentControl() = 0;
    // The recipe grid and the controls the recipe object is bound to.
    virtual recipe::VezoScript::Controls RecipeControls() = 0;

    // StatusBar1's panels, from 1.
    virtual void SetPanelText(int panel, const std::string& text) = 0;
    virtual std::string PanelText(int panel) const = 0;
    // The operator box UserTxt.
    virtual std::string UserText() const = 0;
    virtual void SetUserText(const std::string& text) = 0;
    // The three recipe fields (CategoryTxt, ExperimentName, ExperimentDesc) show these texts.
    virtual void ShowRecipeFields(const std::string& category, const std::string& name,
                                  const std::string& description) = 0;
    // The pause button's state: down while the run is held.
    virtual void SetPauseDown(bool down) = 0;

    // The menu bar's tools by name.
    virtual void SetToolEnabled(const std::string& tool, bool enabled) = 0;
    virtual void SetToolChecked(const std::string& tool, bool checked) = 0;

    // One pass of the message loop.
    virtual void DoEvents() = 0;
    // One pass of the message loop that leaves the user's input waiting: the window repaints
    // and follows its screen while the start-up waits on the instrument.
    virtual void ServeWindow() = 0;
    // The motion panel opened (true) or closed; the control panel and the motion panel closed
    // before a run; the large display shown.
    virtual void ShowMotionControlPnl(bool show) = 0;
    virtual void UnloadControlPanel() = 0;
    virtual void ShowBigDisplay() = 0;
    // The recipe grid puts its active cell into edit mode.
    virtual void EditActiveCell() = 0;
    // Closes the window from code (which asks QueryUnload first).
    virtual void CloseWindow() = 0;
    // The project and recipe tree is ready (once the program database is open): the window shows
    // it.
    virtual void ShowProjectTree(project::ProjectTree& tree) = 0;
    // The tree takes the keyboard focus.
    virtual void FocusTree() = 0;
    // The caption.
    virtual void SetCaption(const std::string& caption) = 0;
    // The File menu's recent projects, newest first.
    virtual void SetRecentProjects(const std::vector<project::RecentProject>& entries) = 0;
    // frmBackup over the project, modal, owned by the window; returns when it has closed.
    virtual void ShowBackupForm(const std::string& currentProject) = 0;
    // frmTestMRS, modeless, owned by the window.
    virtual void ShowTestInformation() = 0;
    // The window itself, for the hosted controls (their miParent is a form's object).
    virtual QWidget* FormWidget() = 0;
    // Places, in twips: the window's and the recipe grid's.
    virtual int32_t Left() const = 0;
    virtual int32_t Top() const = 0;
    virtual int32_t GridLeft() const = 0;
    virtual int32_t GridTop() const = 0;
};

// One row of the program database's scofield table as the cursor read-out uses it.
struct ScofieldRow {
    std::string line;
    double lower = 0;
    double upper = 0;
};

class MoldedMain : public MainWindowHost,
                   public run::ExecutorHost,
                   public project::ProjectWindowHost {
public:
    struct Startup {
        // The program folder: workgroup file, program database, recovery file, templates.
        std::filesystem::path programFolder;
        // The project database to open after the start-up, or empty.
        std::string project;
    };

    MoldedMain(Startup startup, MoldedMainView& view);
    ~MoldedMain() override;
    MoldedMain(const MoldedMain&) = delete;
    MoldedMain& operator=(const MoldedMain&) = delete;

    // ----- MoldedMain.cpp: start-up and close
    // Why the user's program database (made from the program folder's on first use) cannot serve
    // the program: it cannot be opened, or it lacks a table of the installed one; nullopt when it
    // can. Nothing is written to it.
    static std::optional<std::string>
    ProgramDatabaseFault(const std::filesystem::path& programFolder);
    // The start-up's check of the program database before the window's controls are made (the
    // hosted controls read it when they are made): false when it cannot serve, after the
    // start-up's one load-error box naming the file and the reason.
    static bool CheckProgramDatabase(const std::filesystem::path& programFolder);
    // The start-up sequence; false when the program must end (its message was shown).
    bool Form_Load();
    // Form_Load in its two parts. LoadUntilShown: everything up to the spectrometer, with every
    // refusal of the start-up and the boxes and dialogs that come before the window; false when
    // the program must end. LoadInstrument: the spectrometer left idle and the detector's channel
    // geometry, then the project of the command line; the status bar tells each step, and while
    // the instrument is waited for the window repaints (the user's input waits for the end).
    bool LoadUntilShown();
    void LoadInstrument();
    // Whether the window may close now: false refuses (the reason was shown). A close that is
    // allowed stops what runs and releases the controllers.
    bool Form_QueryUnload();
    // Form_KeyDown: Alt+E (69, shift 4) edits the grid's cell; F2 (113, shift 0) the large display.
    void Form_KeyDown(int keyCode, int shift);
    // The interface failure during start-up or a run: reported, the window usable.
    void SpecConnectionFail();

    // ----- StateEngine.cpp
    void StateEng(const std::string& event, const com::Variant& parm1,
                  const com::Variant& parm2 = {}, const com::Variant& parm3 = {},
                  const com::Variant& parm4 = {});
    const std::string& MainWindowState() const { return m_state; }
    // A tab of ScriptTab selected (by the user or from code): 1 sends "NormalBtn", 2 "LastRunBtn".
    void SelectScriptTab(int32_t tab);
    // A recipe field lost the focus with this text ("Proj", "Exp", "comment").
    void RecipeFieldChanged(const std::string& field, const std::string& before,
                            const std::string& text);

    // ----- RunControl.cpp
    // The run buttons: mode 0 all rows, 1 the current row, 2 the current row to the end.
    void RunButton_Click(int16_t mode);
    void StartRun(int16_t mode);
    void PauseBtn_Click();
    void Rewind_Click();
    void CancelScanRequest();
    static int32_t MergeDocState(int32_t x, int32_t r);
    void STrack(double kvev, double trackDataX, bool etype);
    // Whether the pause button is down.
    bool PauseDown() const { return m_pauseDown; }

    // ----- RunChecks.cpp: the "Run" event; kind "Normal" or "Last Run"
    void RunEvent(const std::string& kind, int16_t mode);
    const std::string& RunStyle() const { return m_runStyle; }

    // ----- ProjectLink.cpp: the project database
    void LoadProject(const std::string& path) override;
    std::string CurrentProject() const override;
    std::shared_ptr<dao::Database> ProjectDb() const override;
    void FillList() override;
    std::optional<std::string> SelectedProjectName() const override;
    void SetTreeEnabled(bool enabled) override;
    int32_t TreeNodeCount() const override;
    void SelectFirstTreeNode() override;
    bool ExperimentViewChosen() const override;
    void ChooseRecipeView() override;
    // The project room: its database, tree and commands (null before the start-up made them).
    project::ProjectDatabase* projectDatabase() { return m_project.get(); }
    project::ProjectTree* projectTree() { return m_tree.get(); }
    project::ProjectCommands* projectCommands() { return m_projectCommands.get(); }

    // ----- ProjectWindowHost
    void SetCaption(const std::string& caption) override { m_view.SetCaption(caption); }
    void SetRecentProjects(const std::vector<project::RecentProject>& entries) override {
        m_view.SetRecentProjects(entries);
    }
    void SetRecipeDatabase(const std::shared_ptr<dao::Database>& db) override;
    void SetDocumentDataDir(const std::string& path) override;
    void LoadNewScript(const std::string& dbPath, const com::Variant& category,
                       const com::Variant& recipe, bool experimentView) override;
    void StateInit() override { StateEng("Init"); }
    bool SaveDirtyNormalRecipe() override { return m_script.SavedirtyScript("Normal"); }
    int32_t RecipeCount() override { return m_script.ScriptCnt(); }
    void DiscardLocalRecipes() override { m_script.clearLocalScripts(); }
    void SaveDocumentInPlace() override;
    void CloseDocument() override;
    bool RunActive() const override;
    void ClearRecipeFields() override { m_view.ShowRecipeFields({}, {}, {}); }
    // The recipe editor follows a rename in the tree of the recipe or the category it shows.
    void RecipeRenamed(const std::string& dbPath, const std::string& category,
                       const std::string& oldName, const std::string& newName) override;
    void CategoryRenamed(const std::string& dbPath, const std::string& oldCategory,
                         const std::string& newCategory) override;
    void FocusTree() override { m_view.FocusTree(); }
    void ShowBackupForm(const std::string& currentProject) override {
        m_view.ShowBackupForm(currentProject);
    }
    void SetTreeProject(const std::string& saved, const std::string& project,
                        const std::string& recipe);
    void DeleteSavedExperiment(const std::string& project, const std::string& experiment);
    // The restore of an acquisition left in the recovery file, when it is there.
    void OfferRestore();

    // ----- what the rest of the program holds
    const std::filesystem::path& ProgramFolder() const { return m_startup.programFolder; }
    const std::shared_ptr<dao::Database>& ProgramDb() const { return m_programDb; }
    const std::shared_ptr<dao::Workspace>& PrivWorkspace() const { return m_workspace; }
    recipe::VezoScript& ScriptObj() { return m_script; }
    run::Executor& executor() { return m_executor; }
    const std::vector<ScofieldRow>& ScofieldRows() const { return m_scofield; }
    // DetPram1, the detector's channel geometry made at start-up; null when the spectrometer
    // step of the start-up failed.
    const clsDetPram* DetPram1() const { return m_detPram.get(); }
    MoldedMainView& view() { return m_view; }
    // The window's automation object, the hosted controls' miParent.
    IDispatch* HostObject() const { return m_hostObject.get(); }
    // Raised when a run has started and when it has returned (the window's look follows).
    ui::Event<bool> RunningChanged;

    // ----- MainWindowHost
    std::string ExperimentStyle() const override { return m_runStyle; }
    void SetTotalDwell(double seconds) override;
    void SetNscans(const com::Variant& scans) override;
    void SetNscansFncTis(bool fromTime) override;
    void SetAdjEtchSec(double seconds) override;
    com::Variant ScriptLineNumber() const override;
    bool IsScanned() const override;
    void SetAvoidSetFocus(bool avoid) override { m_avoidSetFocus = avoid; }
    bool avoidSetFocus() const { return m_avoidSetFocus; }
    void ShowMotionControlPnl(bool show) override { m_view.ShowMotionControlPnl(show); }
    int32_t Left() const override { return m_view.Left(); }
    int32_t Top() const override { return m_view.Top(); }
    int32_t GridLeft() const override { return m_view.GridLeft(); }
    int32_t GridTop() const override { return m_view.GridTop(); }
    void CloseMainWindow() override { m_view.CloseWindow(); }
    void SetToolChecked(const std::string& tool, bool checked) override {
        m_view.SetToolChecked(tool, checked);
    }
    com::ComPtr<IDispatch> Spectrometer() const override;

    // ----- ExecutorHost
    com::ComPtr<IDispatch> ViewControl() override { return m_view.ViewControl(); }
    com::ComPtr<IDispatch> DocumentControl() override { return m_view.DocumentControl(); }
    recipe::VezoScript* Script() override { return &m_script; }
    void SetStatusText(int panel, const std::string& text) override {
        m_view.SetPanelText(panel, text);
    }
    std::string StatusText(int panel) override { return m_view.PanelText(panel); }
    void SetViewTag(const std::string& text) override { m_viewTag = text; }
    std::string OperatorName() override { return m_view.UserText(); }
    std::string ShownRecipeName() override;
    void StateEng(const std::string& event) override { StateEng(event, {}, {}, {}, {}); }
    void RunTool(const std::string& tool) override;
    void DoEvents() override { m_view.DoEvents(); }
    DATE Now() override { return clock ? clock() : ExecutorHost::Now(); }
    // The loaded motion panel's Motors button; nothing when the panel is closed.
    void SetMotorsButtonColor(int32_t color) override;
    void ShowTestInformation() override { m_view.ShowTestInformation(); }

    // The clock of the run's times (tests set their own); empty: the system's.
    std::function<DATE()> clock;

    // The menu tools' commands, by name (the menu bar's clicks); set by the program.
    std::function<void(const std::string& tool)> toolCommand;

private:
    // MoldedMain.cpp
    void bindScript();
    void readScofield();
    void readStageConfiguration();
    void readInstalledAxes(RegKey& key);
    void idleSpectrometer();
    // StateEngine.cpp
    void enterScriptEditing();
    void enterLastRunMode();
    void loadNewScript(const com::Variant& parm1, const com::Variant& parm2,
                       const com::Variant& parm3, const com::Variant& parm4);
    void nameChange(const std::string& kind, const com::Variant& parm1, const com::Variant& parm2);
    void scanComplete(bool lastRunForm);
    void controlsByInscan();
    void showRecipeFields();
    // RunChecks.cpp
    bool overwriteCheck(const std::string& kind, int32_t count);
    bool positionOverwriteCheck(const std::string& kind, int32_t count);
    void recordAndStart(const std::string& kind, int16_t mode);
    void endOfRun();

    Startup m_startup;
    MoldedMainView& m_view;
    recipe::VezoScript m_script;
    run::Executor m_executor;
    run::ExecutorHost* m_previousExecutorHost = nullptr;
    MainWindowHost* m_previousMainWindow = nullptr;
    std::vector<ui::Subscription> m_subscriptions;
    com::ComPtr<IDispatch> m_hostObject;

    std::shared_ptr<dao::Workspace> m_workspace;
    std::shared_ptr<dao::Database> m_programDb;
    std::unique_ptr<project::ProjectDatabase> m_project;
    std::unique_ptr<project::ProjectTree> m_tree;
    std::unique_ptr<project::ProjectCommands> m_projectCommands;
    std::vector<ScofieldRow> m_scofield;
    std::unique_ptr<clsDetPram> m_detPram;

    std::string m_state;
    std::string m_runStyle;
    std::vector<int32_t> m_runPositions;
    bool m_pauseDown = false;
    double m_pauseStart = 0;
    bool m_avoidSetFocus = false;
    bool m_loaded = false;
    bool m_treeEnabled = true;
    bool m_closeAfterRun = false; // a close asked during a run: once it has returned
    std::string m_viewTag;
};

} // namespace capture::main
