// The main window's start-up sequence, its close, its keys and the members the libraries call.
#include "capture/main/MoldedMain.h"

#include "capture/globals/GGlobals.h"
#include "capture/globals/GlobalDeclares.h"
#include "capture/globals/GlobalModule.h"
#include "capture/globals/RegistryAccess.h"
#include "capture/globals/RunState.h"
#include "capture/main/MoldedMainObject.h"
#include "capture/maintenance/PrivateWorkspace.h"
#include "capture/panel/PanelWindows.h"
#include "capture/params/clsDetPram.h"
#include "capture/run/ExecutorSupport.h"
#include "capture/stage/PositionTableEditor.h"
#include "capture/stage/StageState.h"
#include "capture/stage/StageWindows.h"
#include "common/UserDataFolder.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Dao.h"
#include "platform/thread/WaitService.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <chrono>
#include <cmath>
#include <pwd.h>
#include <unistd.h>

namespace capture::main {

namespace fs = std::filesystem;

namespace {

constexpr const char* SetUpMessage = "The system has not been properly set up.  Please use the "
                                     "MirlStartup.exe to launch this program.  This program will "
                                     "exit.";
constexpr const char* LoadErrorMessage = "An error occured during the program load.  The error "
                                         "was: ";

std::string errorText(const std::exception& e) {
    return e.what();
}

// The name of the user logged on, blanks trimmed.
std::string logonName() {
    std::string name;
    if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_name)
        name = user->pw_name;
    else if (const char* env = std::getenv("USER"))
        name = env;
    return vb::Trim(name.substr(0, 199));
}

// Whether the viewer's save wrote every spectrum of the document: the save reports no failure,
// but it marks each spectrum it wrote as no longer dirty.
bool spectraSaved(IDispatch* document) {
    using run::support::objectOf;
    const auto list = objectOf(com::getProperty(document, "Datasets"));
    const LONG count = com::getProperty(list.get(), "Count").toLong();
    for (LONG i = 1; i <= count; ++i) {
        const auto spectrum = objectOf(
            com::getProperty(list.get(), "Item", std::vector<com::Variant>{com::Variant(i)}));
        const auto properties = objectOf(com::getProperty(spectrum.get(), "Properties"));
        com::Variant dirty;
        try {
            dirty = com::getProperty(properties.get(), "Item",
                                     std::vector<com::Variant>{com::Variant("isDirty")});
        } catch (const std::exception&) {
            return false; // never written
        }
        if (dirty.vt == VT_EMPTY || dirty.vt == VT_NULL || dirty.toBool())
            return false;
    }
    return true;
}

} // namespace

MoldedMain::MoldedMain(Startup startup, MoldedMainView& view)
    : m_startup(std::move(startup)), m_view(view) {
    m_previousExecutorHost = run::SetExecutorHost(this);
    m_previousMainWindow = SetMainWindowHost(this);
    m_hostObject = MakeMoldedMainObject(*this);
}

MoldedMain::~MoldedMain() {
    m_subscriptions.clear();
    try {
        m_executor.AbortScan();
    } catch (const std::exception&) {
        // The end of the window: nothing is left to report to.
    }
    m_script.Bind({});
    DisconnectMoldedMainObject(m_hostObject.get());
    SetMainWindowHost(m_previousMainWindow);
    run::SetExecutorHost(m_previousExecutorHost);
}

std::optional<std::string> MoldedMain::ProgramDatabaseFault(const fs::path& programFolder) {
    std::string file = (common::UserDataFolder() / ProgramDatabaseName).string();
    try {
        file = common::UserProgramDatabase(programFolder, ProgramDatabaseName).string();
        auto& engine = dao::DBEngine::instance();
        const auto own = engine.OpenDatabase(file, false, true);
        const auto installed =
            engine.OpenDatabase((programFolder / ProgramDatabaseName).string(), false, true);
        // The user's copy holds every table of the installed program database.
        const dao::TableDefs wanted = installed->TableDefs();
        const dao::TableDefs held = own->TableDefs();
        for (int32_t i = 0; i < wanted.Count(); ++i) {
            const std::string name = wanted(i)->Name();
            if (!held.Contains(name))
                return "The program database " + file + " is not one of this program: its table " +
                       name + " is missing.";
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        return "The program database " + file + " cannot be opened: " + errorText(e);
    }
}

bool MoldedMain::CheckProgramDatabase(const fs::path& programFolder) {
    // Without the configuration the start-up's own first step tells so.
    try {
        OpenMachineKey(DetectorKey);
    } catch (const std::exception&) {
        return true;
    }
    const auto fault = ProgramDatabaseFault(programFolder);
    if (fault)
        MsgBox(LoadErrorMessage + *fault);
    return !fault;
}

bool MoldedMain::Form_Load() {
    if (!LoadUntilShown())
        return false;
    LoadInstrument();
    return true;
}

bool MoldedMain::LoadUntilShown() {
    // 1. The configuration: without the detector key nothing else is done.
    try {
        OpenMachineKey(DetectorKey);
    } catch (const std::exception&) {
        MsgBox(SetUpMessage);
        return false;
    }
    // 2 and 3: the recovery folder and an interrupted acquisition; errors do not stop the start.
    try {
        com::putProperty(ViewControl().get(), "AppDir",
                         com::Variant(m_startup.programFolder.string()));
    } catch (const std::exception&) {
    }
    try {
        OfferRestore();
    } catch (const std::exception&) {
    }
    // 4 to 17: any error ends the start-up.
    try {
        m_workspace = PrivateWorkspace(m_startup.programFolder);
        m_programDb = dao::DBEngine::instance().OpenDatabase(
            common::UserProgramDatabase(m_startup.programFolder, ProgramDatabaseName).string());
        m_project =
            std::make_unique<project::ProjectDatabase>(*this, m_programDb, m_startup.programFolder);
        m_tree = std::make_unique<project::ProjectTree>(*this, *m_project);
        m_projectCommands = std::make_unique<project::ProjectCommands>(*this, *m_project, *m_tree);
        m_view.ShowProjectTree(*m_tree);
        m_project->RefreshRecentMenu();
        readScofield();
        bindScript();
        readStageConfiguration();
        if (run::support::same(stage::stage().strInterfaceType, stage::InterfaceNone))
            m_view.SetToolEnabled("mnuMotionPnl", false);
        m_view.SetToolChecked("mnuMotionPnl", false);
        m_view.SetToolEnabled("mnuLimitsMonitor", false);
        const com::ComPtr<IDispatch> view = ViewControl();
        const com::ComPtr<IDispatch> doc = DocumentControl();
        const com::ComPtr<IDaoDatabase> programdb = dao::toAutomation(m_programDb);
        com::putProperty(view.get(), "programdb",
                         com::Variant(static_cast<IDispatch*>(programdb.get())));
        com::putProperty(doc.get(), "miParent", com::Variant(m_hostObject.get()));
        com::putProperty(view.get(), "miParent", com::Variant(m_hostObject.get()));
        // The document control works on the view it is given.
        com::putProperty(doc.get(), "miOmnira", com::Variant(view.get()));
        com::putProperty(doc.get(), "DocMode", com::Variant("Raw"));
        m_state = "Init";
        StateEng("");
        m_view.SetUserText(logonName());
        com::putProperty(doc.get(), "DefaultDataDir", com::Variant(CurrentProject()));
        if (!run::support::same(stage::stage().strInterfaceType, stage::InterfaceNone))
            stage::stage().flgMotorsOn = true;
    } catch (const std::exception& e) {
        MsgBox(LoadErrorMessage + errorText(e));
        return false;
    }
    return true;
}

void MoldedMain::LoadInstrument() {
    // 18 to 21: a spectrometer failure leaves the window usable. The status bar tells the step
    // under way; the window repaints while the server waits on the instrument.
    const std::string status = m_view.PanelText(1);
    const std::string function = m_view.PanelText(2);
    m_view.SetPanelText(1, "Starting");
    bool failed = false;
    {
        const thread::ScopedWaitService serve([this] { m_view.ServeWindow(); },
                                              std::chrono::milliseconds(15));
        try {
            idleSpectrometer();
            m_view.SetPanelText(2, "Reading the detector's channel geometry");
            // The detector's channel geometry; a width outside 1 to 25 eV is reported here.
            m_detPram = std::make_unique<clsDetPram>();
            m_view.SetToolChecked("mnuVezoCntPnl", false);
            com::callMethod(DocumentControl().get(), "ParmDisplay",
                            std::vector<com::Variant>{com::Variant(false)});
        } catch (const std::exception&) {
            failed = true;
        }
    }
    m_view.SetPanelText(1, status);
    m_view.SetPanelText(2, function);
    if (failed)
        SpecConnectionFail();
    m_loaded = true;
    if (!m_startup.project.empty())
        LoadProject(m_startup.project);
}

void MoldedMain::readScofield() {
    // An empty table is a table without lines: the read-out then finds none.
    m_scofield.clear();
    const auto rows = m_programDb->OpenRecordset("scofield");
    for (; !rows->Eof(); rows->MoveNext()) {
        dao::Fields fields = rows->Fields();
        const com::Variant lower = fields(4)->Value();
        const com::Variant upper = fields(5)->Value();
        // A bound that is no number never matches the cursor.
        if (lower.vt == VT_NULL || upper.vt == VT_NULL || lower.vt == VT_EMPTY ||
            upper.vt == VT_EMPTY)
            continue;
        try {
            m_scofield.push_back({vb::CStr(fields(0)->Value()), vb::CDbl(lower), vb::CDbl(upper)});
        } catch (const std::exception&) {
        }
    }
    rows->Close();
}

void MoldedMain::bindScript() {
    m_script.SetProgramdb(m_programDb);
    m_script.SetRemoteDB(ProjectDb());
    m_script.SetProgramFolder(m_startup.programFolder.string());
    const recipe::VezoScript::Controls controls = m_view.RecipeControls();
    m_script.Bind(controls);
    m_script.Init();
    m_subscriptions.push_back(
        m_script.CancelScanRequest.subscribe([this] { CancelScanRequest(); }));
    m_subscriptions.push_back(m_script.onsetscanning.subscribe([this](bool scanning) {
        const com::ComPtr<IDispatch> doc = DocumentControl();
        for (const char* lock : {"LockExpDesc", "LockExptTxt", "LockProjTxt"})
            com::callMethod(doc.get(), lock, std::vector<com::Variant>{com::Variant(scanning)});
    }));
    const auto onClick = [this](recipe::BoundControl* button, std::function<void()> handler) {
        if (button)
            m_subscriptions.push_back(button->Click.subscribe(std::move(handler)));
    };
    onClick(controls.RunFromTopBtn, [this] { RunButton_Click(0); });
    onClick(controls.RunOneBtn, [this] { RunButton_Click(1); });
    onClick(controls.RunToBotBtn, [this] { RunButton_Click(2); });
    onClick(controls.PauseBtn, [this] { PauseBtn_Click(); });
    onClick(controls.Rewind, [this] { Rewind_Click(); });
    if (controls.ExperimentRS)
        m_subscriptions.push_back(
            controls.ExperimentRS->Reposition.subscribe([this] { showRecipeFields(); }));
}

void MoldedMain::readStageConfiguration() {
    StageState& state = stage::stage();
    RegKey key = OpenMachineKey(GlobalDeclares::ConfigurationKey);
    const std::string type = key.Text(stage::InterfaceTypeValue);
    // A recognised interface is taken in any letter case, as it stands.
    if (run::support::same(type, stage::InterfaceNone)) {
        state.strInterfaceType = type;
        return;
    }
    if (run::support::same(type, stage::InterfaceHPIB) ||
        run::support::same(type, stage::Interface6K4)) {
        state.strInterfaceType = type;
        readInstalledAxes(key);
        return;
    }
    // Not set or not recognised: the set-up dialog starts from no axes and leaves the drives as
    // they are; what it chose is written back. No motor controller is asked for.
    state.strInterfaceType = type;
    if (type.empty())
        key.WriteValue(com::Variant("Not Set"), stage::InterfaceTypeValue);
    stage::SetUpMotorsForm form;
    form.Form_Load(false);
    form.shown();
    stage::stageWindows().ShowModal(form);
    stage::WriteStageConfiguration();
}

// The four axis values in turn: a missing or empty one is written and taken as "0". The motor
// controller is obtained before the flags are set; a text other than "1" or "0" is told and
// leaves its flag as it was.
void MoldedMain::readInstalledAxes(RegKey& key) {
    std::array<std::string, stage::AxisCount> texts;
    for (int axis = 0; axis < stage::AxisCount; ++axis) {
        texts[axis] = key.Text(stage::AxisValues[axis]);
        if (texts[axis].empty()) {
            texts[axis] = "0";
            key.WriteValue(com::Variant(texts[axis]), stage::AxisValues[axis]);
        }
    }
    if (!m_executor.glb_Motors)
        m_executor.glb_Motors = GGlobals::GetMotors();
    static constexpr std::array<const char*, stage::AxisCount> names{"X", "Y", "Z", "R"};
    for (int axis = 0; axis < stage::AxisCount; ++axis) {
        if (texts[axis] == "1" || texts[axis] == "0")
            stage::setInstalled(stage::stage(), axis, texts[axis] == "1");
        else
            MsgBox(std::string(names[axis]) +
                   " axis Installed state is undefined. Check Configuration");
    }
}

void MoldedMain::idleSpectrometer() {
    m_view.SetPanelText(2, "Connecting to the spectrometer");
    const com::ComPtr<IDispatch> controller = VezoPanel::GetSpectrometer();
    const auto spectrometer = controller.query<ISpectrometerController>();
    if (!spectrometer)
        throw com::Error(E_NOINTERFACE, "The spectrometer controller is missing.");
    m_view.SetPanelText(2, "Spectrometer: X-rays off");
    com::ComPtr<IXRaySource> xrays;
    com::check(spectrometer->GetXRaySource(xrays.put()));
    com::check(xrays->put_SpotSize(EnumSpotSize(0)));
    {
        m_view.SetPanelText(2, "Spectrometer: dwell time 100 ms");
        com::ComPtr<IDetector> detector;
        com::check(spectrometer->GetDetector(detector.put()));
        com::check(detector->put_DwellTime(100));
    }
    {
        m_view.SetPanelText(2, "Spectrometer: ion gun off");
        com::ComPtr<IIonGun> gun;
        com::check(spectrometer->GetIonGun(gun.put()));
        com::check(gun->put_IsEtching(VARIANT_FALSE));
    }
}

bool MoldedMain::Form_QueryUnload() {
    if (GlobalModule::IsFormLoaded(stage::PositionTableEditor::FormName)) {
        MsgBox("You must close the Position Table befor this program can be closed.");
        return false;
    }
    // A recipe, an etch or an accumulation holds the instrument.
    if (RunActive()) {
        // Nothing is closed under a running recipe: on Yes the run is aborted, and the window
        // closes once the run has returned.
        if (MessageBox("You may not close this program without first stoping the currently "
                       "running scan.\r\nStop the run now and close the program when it has "
                       "stopped?",
                       Caption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
            m_closeAfterRun = true;
            CancelScanRequest();
        }
        return false;
    }
    const com::ComPtr<IDispatch> view = ViewControl();
    try {
        const com::ComPtr<IDispatch> document =
            run::support::objectOf(com::getProperty(view.get(), "cdoc"));
        if (document && com::getProperty(document.get(), "IsDirty").toBool()) {
            const int answer = MessageBox("The current experiment doc has been changed.  Would "
                                          "you like to save it first?",
                                          Caption, MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDCANCEL)
                return false;
            if (answer == IDYES) {
                com::callMethod(view.get(), "SaveCDocINPlace",
                                std::vector<com::Variant>{com::Variant(false)});
                if (!spectraSaved(document.get())) {
                    MsgBox("The document could not be saved.  The program stays open.");
                    return false;
                }
            }
        }
    } catch (const std::exception& e) {
        MsgBox(std::string("The document could not be saved: ") + e.what());
        return false;
    }
    try {
        m_executor.glb_Motors = nullptr;
    } catch (const std::exception&) {
    }
    return true;
}

void MoldedMain::Form_KeyDown(int keyCode, int shift) {
    if (keyCode == 69 && shift == 4)
        m_view.EditActiveCell();
    else if (keyCode == 113 && shift == 0)
        m_view.ShowBigDisplay();
}

void MoldedMain::SpecConnectionFail() {
    m_executor.SpecConnectionFail();
}

// ----- members the libraries call

void MoldedMain::SetTotalDwell(double seconds) {
    m_executor.TotalDwell = int32_t(std::lround(seconds));
}

void MoldedMain::SetNscans(const com::Variant& scans) {
    m_executor.nscans = scans.toDouble();
}

void MoldedMain::SetNscansFncTis(bool fromTime) {
    runState().nscansFncTis = fromTime;
}

void MoldedMain::SetAdjEtchSec(double seconds) {
    runState().AdjEtchSec = seconds;
}

com::Variant MoldedMain::ScriptLineNumber() const {
    try {
        return com::getProperty(m_view.ViewControl().get(), "ScriptLineNumber");
    } catch (const std::exception&) {
        return {};
    }
}

bool MoldedMain::IsScanned() const {
    try {
        return com::getProperty(m_view.ViewControl().get(), "IsScanned").toBool();
    } catch (const std::exception&) {
        return false;
    }
}

com::ComPtr<IDispatch> MoldedMain::Spectrometer() const {
    return m_executor.spectrometer.query<IDispatch>();
}

std::string MoldedMain::ShownRecipeName() {
    const recipe::DataControl* headers = m_script.controls().ExperimentRS;
    if (!headers || !headers->HasCurrent())
        return {};
    try {
        return headers->Recordset()->Fields()("experiment name")->Value().toString();
    } catch (const std::exception&) {
        return {};
    }
}

void MoldedMain::RunTool(const std::string& tool) {
    if (toolCommand)
        toolCommand(tool);
}

} // namespace capture::main
