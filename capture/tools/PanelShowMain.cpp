// Opens the capture program's panels against the simulated instrument, for a look and for use
// before the main window exists:
//   panel_show [--control] [--motion] [--table] [--settings] [--signature] [--readout]
//              [--time-scale <x>] [--screenshot <file>]
// It starts the simulated 6K controller (veltro-sim-6k, loopback only) and the simulated
// spectrometer electronics (veltro-sim-spectrometer, on a socket in the session's folder) from
// the program folder, registers the motor, spectrometer and reduction servers in a registry of its
// own (the user's registry and configuration are not touched), configures a 6K4 stage with four
// axes pointed at the one simulator and the spectrometer's block pointed at the other, and shows a
// small window whose menu opens and closes each panel. --control opens the VEZO control panel (also
// what it opens when no panel is asked for), --motion the motion control panel, --table the
// position table editor over a demonstration project in the session's folder (it opens the motion
// panel first, as the recipe grid does), --settings the configuration editor, --signature the
// detector signature window, --readout the large readout. --time-scale runs the simulated
// instrument that many times faster than real time (1 by default). --screenshot saves each open
// window as a PNG file (<file> for the first, <file stem>_<form>.png for the others) and ends. The
// simulators are ended when the program ends.
#include "VeltroCyUsbController/testsupport/ServerConfiguration.h"
#include "VeltroCyUsbController/testsupport/SimulatedElectronics.h"
#include "capture/globals/GGlobals.h"
#include "capture/globals/GlobalDeclares.h"
#include "capture/globals/MainWindowHost.h"
#include "capture/globals/ProgramFolder.h"
#include "capture/globals/WaitWindow.h"
#include "capture/globals/forms/QtTimerDriver.h"
#include "capture/globals/forms/WaitWindowView.h"
#include "capture/maintenance/DBUpdate.h"
#include "capture/panel/XrayConf.h"
#include "capture/panel/forms/NoticeForms.h"
#include "capture/panel/forms/RegistryEditorForm.h"
#include "capture/panel/forms/SignatureForms.h"
#include "capture/panel/forms/VezoControlPanelForm.h"
#include "capture/schema/CaptureLayout.h"
#include "capture/stage/MotionPanel.h"
#include "capture/stage/PositionTableEditor.h"
#include "capture/stage/StageState.h"
#include "capture/stage/forms/MotionPanelWindow.h"
#include "capture/stage/forms/PositionTableWindow.h"
#include "capture/stage/forms/QtStageWindows.h"
#include "platform/dao/Dao.h"
#include "platform/forms/Application.h"
#include "platform/forms/Forms.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/Shipped.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/thread/qt/QtEventLoop.h"
#include "platform/uiqt/QtMessageService.h"
#include "serialize/schema/TemplateDatabase.h"
#include "sim/sixk/testsupport/SimProcess.h"
#include "sim/spectrometer/SimulatorProcess.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Options {
    bool control = false;
    bool motion = false;
    bool table = false;
    bool settings = false;
    bool signature = false;
    bool readout = false;
    double timeScale = 1;
    std::string screenshot;
    bool help = false;
};

constexpr const char* Usage =
    "Usage: panel_show [--control] [--motion] [--table] [--settings] [--signature] [--readout]\n"
    "                  [--time-scale <x>] [--screenshot <file>]\n"
    "Opens the capture program's panels against the simulated instrument (both simulators are\n"
    "started and ended by it; the user's registry is not touched):\n"
    "  --control      the VEZO control panel (also when no panel is named)\n"
    "  --motion       the motion control panel\n"
    "  --table        the position table editor over a demonstration project\n"
    "  --settings     the configuration editor \"Capture Settings\"\n"
    "  --signature    the detector signature window\n"
    "  --readout      the large readout\n"
    "  --time-scale   run the simulated instrument that many times faster than real time\n"
    "  --screenshot   save each open window as a PNG file and end\n"
    "The Windows menu of its small window opens and closes each panel.\n";

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--control") {
            options.control = true;
        } else if (arg == "--motion") {
            options.motion = true;
        } else if (arg == "--settings") {
            options.settings = true;
        } else if (arg == "--signature") {
            options.signature = true;
        } else if (arg == "--readout") {
            options.readout = true;
        } else if (arg == "--table") {
            options.table = true;
        } else if (arg == "--time-scale" && i + 1 < argc) {
            char* end = nullptr;
            options.timeScale = std::strtod(argv[++i], &end);
            if (!end || *end || !(options.timeScale > 0))
                return false;
        } else if (arg == "--screenshot" && i + 1 < argc) {
            options.screenshot = argv[++i];
        } else {
            return false;
        }
    }
    if (!options.motion && !options.table && !options.settings && !options.signature &&
        !options.readout)
        options.control = true;
    return true;
}

void writeValue(const std::string& path, const std::string& name, const std::string& text) {
    reg::Key key;
    if (key.create(HKEY_LOCAL_MACHINE, path) != ERROR_SUCCESS ||
        reg::setString(key.get(), name, text) != ERROR_SUCCESS)
        throw std::runtime_error("cannot write the registry value " + name);
}

// A project database of the capture's layout with the default position table, a table of three
// positions and two recipes, in the session's folder.
std::shared_ptr<dao::Database> demonstrationProject(const fs::path& folder) {
    const fs::path path = folder / "Demo.mdb";
    fs::copy_file(testsupport::binDir() / serialize::schema::TemplateDatabase::fileName, path);
    auto db = dao::DBEngine::instance().OpenDatabase(path.string());
    capture::schema::AddCaptureTables(*db);
    DBUpdate::UpgradePositionTables(*db);
    dao::inTransaction(*db, [&] {
        auto recipes = db->OpenRecordset(capture::schema::ExperimentTable, dao::dbOpenTable);
        for (const char* name : {"Au 4f", "Wide survey"}) {
            recipes->AddNew();
            recipes->Fields()("project name")->SetValue(com::Variant("Demonstration"));
            recipes->Fields()("experiment name")->SetValue(com::Variant(name));
            recipes->Update();
        }
        auto header = db->OpenRecordset(capture::schema::TemplateTable, dao::dbOpenTable);
        header->AddNew();
        header->Fields()("TemplateType")->SetValue(com::Variant("PT M"));
        header->Fields()("templateName")->SetValue(com::Variant("Wafer"));
        header->Fields()("o1")->SetValue(com::Variant("Recipe"));
        header->Fields()("o2")->SetValue(com::Variant("Positions"));
        header->Update();
        auto rows = db->OpenRecordset(capture::schema::PositionTable, dao::dbOpenTable);
        struct Row {
            const char* label;
            const char* recipe;
            double x, y, z, r;
        };
        const Row demo[] = {{"Cu foil", "Demonstration:Au 4f", 2, 1.5, 0, 0},
                            {"Au foil", "Demonstration:Au 4f", 6.5, 1.5, 0, 90},
                            {"Blank", "Demonstration:Wide survey", 11, 3.25, 0.5, 180}};
        LONG sort = 0;
        for (const Row& row : demo) {
            rows->AddNew();
            auto f = rows->Fields();
            f("tableName")->SetValue(com::Variant("Wafer"));
            f("position")->SetValue(com::Variant(row.label));
            f("Recipe")->SetValue(com::Variant(row.recipe));
            f("Sort")->SetValue(com::Variant(++sort));
            f("X")->SetValue(com::Variant(row.x));
            f("Y")->SetValue(com::Variant(row.y));
            f("Z")->SetValue(com::Variant(row.z));
            f("R")->SetValue(com::Variant(row.r));
            rows->Update();
        }
    });
    return db;
}

// The main window as far as the panels need one.
class ShowHost : public capture::MainWindowHost {
public:
    ShowHost(capture::stageforms::QtStageWindows& stage, std::shared_ptr<dao::Database> project)
        : m_stage(stage), m_project(std::move(project)) {}
    std::shared_ptr<dao::Database> ProjectDb() const override { return m_project; }
    void ShowMotionControlPnl(bool show) override { m_stage.ShowMotionControlPnl(show); }
    // The tools of the menu, found by name.
    void SetToolChecked(const std::string& tool, bool checked) override {
        if (tools)
            if (auto* action = tools->findChild<QAction*>(QString::fromStdString(tool)))
                action->setChecked(checked);
    }
    QWidget* tools = nullptr;

private:
    capture::stageforms::QtStageWindows& m_stage;
    std::shared_ptr<dao::Database> m_project;
};

class Show {
public:
    Show(const Options& options, std::shared_ptr<dao::Database> project)
        : m_options(options), m_stage(&m_window), m_host(m_stage, project), m_project(project) {
        m_window.setObjectName("panel_show");
        m_window.setWindowTitle("Vezo Capture panels (simulated instrument)");
        auto* note = new QLabel("Open a panel from the Windows menu.", &m_window);
        note->setAlignment(Qt::AlignCenter);
        m_window.setCentralWidget(note);
        QMenu* menu = m_window.menuBar()->addMenu("&Windows");
        m_motionTool = menu->addAction("&Motion Control Panel");
        m_motionTool->setObjectName("mnuMotionPnl");
        m_motionTool->setCheckable(true);
        QObject::connect(m_motionTool, &QAction::triggered, &m_window,
                         [this](bool) { m_stage.ShowMotionControlPnl(!m_stage.motionPanel()); });
        QAction* table = menu->addAction("&Position Table");
        table->setObjectName("mnuPositionTable");
        QObject::connect(table, &QAction::triggered, &m_window, [this] { openTable(); });
        addPanelTools(*menu);
        m_host.tools = &m_window;
        m_window.resize(480, 120);
        m_window.move(40, 40);
        capture::SetMainWindowHost(&m_host);
        capture::stage::SetStageWindows(&m_stage);
    }
    ~Show() {
        capture::stage::SetStageWindows(nullptr);
        capture::SetMainWindowHost(nullptr);
        capture::ReleaseControllers();
    }

    void start() {
        m_window.show();
        if (m_options.control)
            QTimer::singleShot(0, &m_window, [this] { toggleControlPanel(); });
        if (m_options.settings)
            QTimer::singleShot(0, &m_window,
                               [this] { capture::panelforms::ShowRegistryEditor(&m_window); });
        if (m_options.signature)
            QTimer::singleShot(0, &m_window,
                               [this] { capture::panelforms::ShowSignature(&m_window, nullptr); });
        if (m_options.readout)
            QTimer::singleShot(0, &m_window, [this] { toggleReadout(); });
        if (m_options.motion)
            QTimer::singleShot(0, &m_window, [this] { m_stage.ShowMotionControlPnl(true); });
        if (m_options.table)
            QTimer::singleShot(0, &m_window, [this] { openTable(); });
        if (!m_options.screenshot.empty())
            QTimer::singleShot(2500, &m_window, [this] { screenshot(); });
    }

private:
    // The control panel's tools, as the main window's menu has them.
    void addPanelTools(QMenu& menu) {
        const auto tool = [&](const char* name, const char* caption, bool checkable) {
            QAction* action = menu.addAction(caption);
            action->setObjectName(name);
            action->setCheckable(checkable);
            return action;
        };
        QObject::connect(tool("mnuVezoCntPnl", "&VEZO Control Panel", true), &QAction::triggered,
                         &m_window, [this] { toggleControlPanel(); });
        QObject::connect(tool("mnuBigDisp", "&Big Display", true), &QAction::triggered, &m_window,
                         [this] { toggleReadout(); });
        QObject::connect(tool("mnuSignature", "Create a new Signature file", false),
                         &QAction::triggered, &m_window,
                         [this] { capture::panelforms::ShowSignature(&m_window, nullptr); });
        QAction* settings = tool("mnuPref", "Capture &Settings", false);
        settings->setStatusTip("Change the capture configuration.");
        QObject::connect(settings, &QAction::triggered, &m_window,
                         [this] { capture::panelforms::ShowRegistryEditor(&m_window); });
    }
    void toggleControlPanel() {
        capture::panel::frmVezoControlPnl& panel = capture::panel::ControlPanel();
        if (panel.Loaded()) {
            if (QWidget* form = forms::Forms::find(capture::panel::frmVezoControlPnl::Name))
                form->close();
        } else {
            capture::panelforms::ShowControlPanel(&m_window);
        }
        m_host.SetToolChecked("mnuVezoCntPnl", panel.Loaded());
    }
    void toggleReadout() {
        if (capture::panel::bigDisplay().Loaded()) {
            capture::panel::bigDisplay().Unload();
            return;
        }
        capture::panelforms::ShowBigDisplay(&m_window);
        m_host.SetToolChecked("mnuBigDisp", true);
    }

    // As the recipe grid opens it: the motion panel first, with its drives on.
    void openTable() {
        if (!m_stage.ShowMotionControlPnl(true))
            return;
        if (auto* table = m_stage.positionTable(m_project)) {
            forms::showModeless(*table, &m_window);
            table->editor().ChooseTable("Wafer");
        }
    }

    void screenshot() {
        const fs::path shot(m_options.screenshot);
        bool first = true;
        for (QWidget* w : forms::Forms::all()) {
            if (!w->isVisible())
                continue;
            const std::string name = w->objectName().toStdString();
            const fs::path file =
                first ? shot : shot.parent_path() / (shot.stem().string() + "_" + name + ".png");
            w->grab().save(QString::fromStdString(file.string()));
            first = false;
        }
        if (first)
            m_window.grab().save(QString::fromStdString(shot.string()));
        if (auto* table = forms::Forms::find(capture::stage::PositionTableEditor::FormName))
            if (auto* window = dynamic_cast<capture::stageforms::PositionTableWindow*>(table))
                window->editor().cmdCancel_Click();
        forms::Forms::unloadAll(forms::UnloadMode::AppWindows);
        if (capture::panel::ControlPanel().Loaded())
            capture::panel::ControlPanel().Close();
        QApplication::quit();
    }

    const Options& m_options;
    QMainWindow m_window;
    capture::globalsforms::QtTimerDriver m_timers;
    capture::panelforms::QtPanelWindows m_panelWindows{&m_window};
    capture::globalsforms::WaitWindowView m_wait{capture::frmWaitRes(), &m_window};
    capture::stageforms::QtStageWindows m_stage;
    ShowHost m_host;
    std::shared_ptr<dao::Database> m_project;
    QAction* m_motionTool = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::cerr << Usage;
        return 2;
    }
    if (options.help) {
        std::cout << Usage;
        return 0;
    }
    try {
        // The session's own registry, named objects and files.
        testsupport::TempDir session;
        setenv("VELTRO_REGISTRY", (session / "registry.db").c_str(), 1);
        setenv("VELTRO_IPC_DIR", (session / "ipc").c_str(), 1);
        testsupport::registerServers(
            {"libVeltroMotorControlLib.so", "libVeltroUsbController.so", "libMirlReduce.so"});
        sim6k::SimProcess controller({}, options.timeScale);
        // The spectrometer's electronics, and its configuration block with a flat signature in
        // the session's folder (the program folder of this session).
        simspec::SimulatorProcess spectrometer(session.path(),
                                               {"--time-scale", std::to_string(options.timeScale)});
        veltro::testing::setUsbDevice(spectrometer.deviceAddress());
        capture::SetProgramFolder(session.path());
        veltro::testing::writeServerConfiguration(session.path());
        GlobalDeclares::EnsureRegKey(GlobalDeclares::ConfigurationKey, "XRays");
        XrayConf::InitSourceTable();
        writeValue(XrayConf::XRaysKey, "SpotType", "4");
        const std::string configuration = GlobalDeclares::ConfigurationKey;
        writeValue(configuration + "\\6kController", "IpAddress", "127.0.0.1");
        writeValue(configuration + "\\6kController", "Port", std::to_string(controller.port()));
        writeValue(configuration, capture::stage::InterfaceTypeValue, capture::stage::Interface6K4);
        for (const char* axis : capture::stage::AxisValues)
            writeValue(configuration, axis, "1");
        capture::stage::ReadStageConfiguration();
        std::cout << "panel_show: veltro-sim-6k on 127.0.0.1:" << controller.port()
                  << " (control lines on 127.0.0.1:" << controller.controlPort()
                  << "), veltro-sim-spectrometer on " << spectrometer.deviceAddress() << std::endl;

        forms::Application app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(true);
        ui::setService(std::make_shared<ui::QtMessageService>());
        thread::qt::EventLoopJoin join;
        capture::SetFormLookup(&forms::IsFormLoaded);
        const int status = [&] {
            Show show(options, demonstrationProject(session.path()));
            show.start();
            return app.exec();
        }();
        return status;
    } catch (const std::exception& e) {
        std::cerr << "panel_show: " << e.what() << "\n";
        return 1;
    }
}
