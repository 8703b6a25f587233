/*
 * Builds the main window and starts it in stages. The constructor lays out the bars, splitters and
 * empty panes; LoadUntilShown checks the configuration key and opens the databases; LoadShown then
 * puts the hosted controls into the panes, opens the project and passes the controls their values
 * by late-bound calls. Resize and activation events can arrive before that, so their handlers do
 * nothing until m_loaded is set, and LoadShown runs them itself near its end. Design sizes are
 * kept in twips and converted to pixels for the window.
 */
#include "analysis/main/frmOmnira.h"

#include "analysis/main/OmniraMessages.h"
#include "analysis/main/frmOmniraHost.h"
#include "platform/com/CallFault.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Collection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/ControlHost.h"
#include "platform/forms/Geometry.h"
#include "platform/forms/OleColor.h"
#include "platform/registry/RegistryComponent.h"
#include "platform/uiqt/QtToolBar.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

constexpr const char* DetectorKey = "SOFTWARE\\Norvane\\Veltro\\Configuration\\Detector";

// Design sizes, in twips.
constexpr forms::TwipsRect DesignWindow{0, 0, 15255, 9390};
// Start sizes of the splitter panes. Both rows add up to the same width, 4680 + 10425 = 9675 +
// 5430 = 15105 twips, and the two heights to 3780 + 3900 = 7680, which leaves the rest of the
// window's 9390 for the bars.
constexpr double TreeWidth = 4680;
constexpr double RightWidth = 10425;
constexpr double TopHeight = 3780;
constexpr double StatusPanelHeight = 750;
constexpr double ViewWidth = 9675;
constexpr double PanelWidth = 5430;
constexpr double BottomHeight = 3900;

// An OLE colour holds blue, green and red from the high byte down: here blue FF, green FF, red C0,
// a pale cyan.
constexpr OLE_COLOR StatusBoxColor = 0x00FFFFC0;
constexpr int StatusBoxPointSize = 8;
constexpr OLE_COLOR InfoBackground = 0x80000013;

struct StatusBoxLayout {
    double left;
    double top;
    const char* text;
};
// Two rows of three, in the order of the SStatxt indexes: 0 to 2 above, 3 to 5 below. A box is
// 2000 by 300 twips, so the first ends at 2025 and the next starts at 2050; the lower row ends at
// 400 + 300 = 700, inside the panel's height of 750.
constexpr std::array<StatusBoxLayout, 6> StatusBoxes{{
    {25, 50, ""},
    {2050, 50, ""},
    {4100, 50, ""},
    {25, 400, "Number Prints in Q\t\r\n"},
    {2050, 400, "Template Name\r\n"},
    {4100, 400, "Analyst Name\r\n"},
}};

ui::ToolLayout marked(ui::ToolLayout tool, int32_t marker) {
    return ui::withTag(std::move(tool), marker);
}

std::vector<ui::ToolLayout> printTools() {
    return {ui::button("prPrintNow", "Print Now"),
            ui::button("prPreview", "Review Report",
                       "Preview Fast Report.  Special Export is also provided"),
            ui::button("prAddQue", "+ Regn to FR", "Add Active Region to Fast Report"),
            ui::button("mnuAllRegQ", "+All Regn to FR", "Adds all Regions to Fast Report"),
            ui::button("prEmpty", "Empty FR", "Clears All Regions from Fast Report")};
}

std::vector<ui::ToolLayout> templateTools() {
    return {ui::button("prSelectTemplate", "Select Template", "Select a Template from library"),
            ui::button("prDesign", "Design Template", "Run report designer"),
            ui::button("prAnalyst", "Set Analyst", "Set up analyst preference Control")};
}

std::vector<ui::ToolLayout> fileTools() {
    std::vector<ui::ToolLayout> tools{
        ui::button("open", "&Open Scan Source", "Open"),
        ui::button("SaveDoc", "&Save", "Saves current data analysis"),
        ui::button("SaveDocAs", "Save &As...", "Saves current analysis under a new name"),
        ui::button("mnuBak", "Backup Database", "Copy of database saved as backup"),
        ui::button("Compact", "Compact mdb",
                   "Removes unused space.  Data base does not require a restore operation."),
        ui::button("mnuExport", "Export...", "Export data to Excel or Vamas")};
    // The four most-recent entries start without a caption; ActiveBar1_BandOpen refills them when
    // a drop-down opens.
    for (const char* name : {"mnuMR1", "mnuMR2", "mnuMR3", "mnuMR4"})
        tools.push_back(marked(ui::button(name, ""), OmniraBarNames::mostRecentMarker));
    tools.push_back(ui::button("exit", "E&xit", "Exit"));
    return tools;
}

std::vector<ui::ToolLayout> viewTools() {
    ui::ToolLayout project =
        marked(ui::check("mnuProject", "Pro&ject", "Show the list organized by Project."),
               OmniraBarNames::viewMarker);
    // Agrees with m_treeViewName, which also starts as "project"; change the two together.
    project.checked = true; // the chosen organisation stands out
    return {project,
            marked(ui::check("mnuRecipe", "&ScanSet", "Show the list scans organized by Recipe."),
                   OmniraBarNames::viewMarker)};
}

std::vector<ui::ToolLayout> printMenuTools() {
    std::vector<ui::ToolLayout> tools = printTools();
    tools.push_back(
        ui::dropDown("prTemplates", "Templates", "Template setup menu", templateTools()));
    return tools;
}

} // namespace

ui::ToolBarLayout OmniraToolBarLayout() {
    std::vector<ui::ToolLayout> printBar = printTools();
    for (ui::ToolLayout& tool : templateTools())
        printBar.push_back(std::move(tool));
    // The pop-up bands are the menu bar's drop-downs; the tool bar's order is the band's own.
    std::vector<ui::ToolLayout> ordered;
    // Picks the tools by name, so this list decides both order and content: prDesign stands before
    // prSelectTemplate here, the reverse of templateTools. A tool missing from the list is left
    // off the bar, and a name without a tool is skipped, both without an error.
    for (const char* name : {"prPrintNow", "prPreview", "prAddQue", "mnuAllRegQ", "prEmpty",
                             "prDesign", "prSelectTemplate", "prAnalyst"})
        for (const ui::ToolLayout& tool : printBar)
            if (tool.name == name)
                ordered.push_back(tool);
    // The print tools stand in the Print menu and on the tool bar under the same names, so a click
    // handler that goes by name serves both.
    return ui::ToolBarLayout{{
        ui::menuBand(
            OmniraBarNames::menuBand, "Omnira",
            {ui::dropDown("mnuFile", "&File", "", fileTools()),
             ui::dropDown("edit", "Edit", "", {ui::button("mnuEditMdb", "Open Mdb Editor")}),
             ui::dropDown("", "Print", "", printMenuTools()),
             ui::dropDown("mnuView", "&View", "", viewTools()),
             ui::dropDown(
                 "MnuSettingPopup", "Settings", "",
                 {ui::button("mnuScofield", "Edit Scofield Table", "Load Scofield editor")}),
             ui::button("stMirlProfile", "Start MirlProfile", "Start MirlProfile Application"),
             ui::dropDown("MnuHelpPopup", "&Help", "",
                          {ui::button("mnuRevNbr", "&About", "About this application")})}),
        ui::band(OmniraBarNames::printBar, "Printing Toolbar", ordered),
    }};
}

frmOmnira::frmOmnira(Startup startup, QWidget* parent)
    : Form("frmOmnira", parent), m_startup(std::move(startup)) {
    setWindowTitle("Data Analysis");
    m_host = makeOmniraHost(*this);
    buildWindow();
    m_controls = std::make_unique<forms::ControlHost>(*this);
}

std::unique_ptr<frmOmnira> frmOmnira::Open(Startup startup) {
    std::unique_ptr<frmOmnira> window;
    try {
        window = std::make_unique<frmOmnira>(std::move(startup));
    } catch (const std::exception& e) {
        // No window exists at this point, which is why startupError is static.
        startupError(e);
        return nullptr;
    }
    if (!window->LoadUntilShown())
        return nullptr;
    return window;
}

frmOmnira::~frmOmnira() {
    // Events are disconnected first, so that a control being torn down cannot call back into a
    // window that is half gone.
    m_controlEvents.clear();
    m_barEvents.clear();
    m_controls.reset(); // the controls go before the widgets they live in
}

// ---- The window's parts ------------------------------------------------------------------------

void frmOmnira::buildWindow() {
    resize(forms::pixelsX(DesignWindow.width, this), forms::pixelsY(DesignWindow.height, this));

    m_bar = new ui::QtToolBar(OmniraToolBarLayout(), this);
    m_bar->setObjectName("ActiveBar1");
    setMenuWidget(m_bar);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName("SSSplitter1");
    // A widget made with a splitter as its parent joins that splitter, so this becomes the upper
    // row because it is made before bottom.
    auto* top = new QSplitter(Qt::Horizontal, m_splitter);
    top->setObjectName("SSSplitterTop");
    // The panes are empty holders until siteControls fills them by these same names; a name
    // changed here must change there and in the getters too.
    top->addWidget(forms::ControlHost::makePane("Gproject1"));
    auto* right = new QWidget(top);
    right->setObjectName("SSSplitterRight");
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    m_statusPanel = new QWidget(right);
    m_statusPanel->setObjectName("SSPanel1");
    m_statusPanel->setFixedHeight(forms::pixelsY(StatusPanelHeight, this));
    buildStatusBoxes(*m_statusPanel);
    rightLayout->addWidget(m_statusPanel);
    rightLayout->addWidget(forms::ControlHost::makePane("Comptbl1"), 1);
    top->addWidget(right);
    top->setSizes({forms::pixelsX(TreeWidth, this), forms::pixelsX(RightWidth, this)});
    auto* bottom = new QSplitter(Qt::Horizontal, m_splitter);
    bottom->setObjectName("SSSplitterBottom");
    bottom->addWidget(forms::ControlHost::makePane("ViewCtl1"));
    bottom->addWidget(forms::ControlHost::makePane("DocCtl1"));
    bottom->setSizes({forms::pixelsX(ViewWidth, this), forms::pixelsX(PanelWidth, this)});
    m_splitter->setSizes({forms::pixelsY(TopHeight, this), forms::pixelsY(BottomHeight, this)});
    setCentralWidget(m_splitter);

    buildStatusBar();
}

void frmOmnira::buildStatusBoxes(QWidget& panel) {
    for (std::size_t i = 0; i < StatusBoxes.size(); ++i) {
        auto* box = new QPlainTextEdit(&panel);
        box->setObjectName(QString("SStatxt%1").arg(i));
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setFrameShape(QFrame::Box);
        // The design's 8-point text on a one-line box: "Entries in Report = 12" fits its width
        // and its line stands in the box, not wrapped below it.
        QFont small = box->font();
        small.setPointSize(StatusBoxPointSize);
        box->setFont(small);
        box->document()->setDocumentMargin(1);
        forms::setBoundsTwips(*box, {StatusBoxes[i].left, StatusBoxes[i].top, 2000, 300});
        QPalette palette = box->palette();
        const bool analyst = i == 5;
        palette.setColor(QPalette::Base,
                         forms::colorFromOle(analyst ? InfoBackground : StatusBoxColor));
        box->setPalette(palette);
        box->setEnabled(!analyst);
        m_statusBoxes[i] = box;
        SetStatusText(static_cast<int>(i), StatusBoxes[i].text);
    }
}

void frmOmnira::buildStatusBar() {
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName("StatusBar1");
    m_statusBar->setSizeGripEnabled(false);
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        auto* label = new QLabel(m_statusBar);
        label->setObjectName(QString("StatusBar1Panel%1").arg(i + 1));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMinimumWidth(forms::pixelsX(1440, this));
        // A QLabel has no click signal, so its mouse events are caught by eventFilter.
        label->installEventFilter(this);
        // Panels 3 and 5 (i of 2 and 4) get twice the stretch of the other three.
        m_statusBar->addWidget(label, i == 2 || i == 4 ? 2 : 1);
        m_panels[i] = label;
    }
    setStatusBar(m_statusBar);
    SetPanelText(1, "Idle");
}

void frmOmnira::siteControls() {
    const auto place = [this](const char* progId, const char* name) {
        m_controls->addToPane(progId, name, *m_splitter);
    };
    place("VDataSer.Gproject2", "Gproject1");
    place("VoviZadive.DocCtl", "DocCtl1");
    place("VoviZadive.Comptbl", "Comptbl1");
    place("VoviZadive.ViewCtl", "ViewCtl1");
}

IDispatch* frmOmnira::Gproject1() const {
    return m_controls->control("Gproject1");
}
IDispatch* frmOmnira::ViewCtl1() const {
    return m_controls->control("ViewCtl1");
}
IDispatch* frmOmnira::DocCtl1() const {
    return m_controls->control("DocCtl1");
}
IDispatch* frmOmnira::Comptbl1() const {
    return m_controls->control("Comptbl1");
}

ui::ToolBar& frmOmnira::ActiveBar1() const {
    return *m_bar;
}

// An index out of range throws std::out_of_range from at(); a negative one turns into a huge
// unsigned value and is rejected the same way.
QPlainTextEdit& frmOmnira::SStatxt(int index) const {
    return *m_statusBoxes.at(static_cast<std::size_t>(index));
}

// Lines come back separated by LF alone, even when the text was set with CR LF, because the
// document keeps them as paragraphs.
std::string frmOmnira::StatusText(int index) const {
    return SStatxt(index).toPlainText().toStdString();
}

void frmOmnira::SetStatusText(int index, const std::string& text) {
    QPlainTextEdit& box = SStatxt(index);
    box.setPlainText(QString::fromStdString(text));
    box.moveCursor(QTextCursor::Start); // the box shows its first line
}

QStatusBar& frmOmnira::StatusBar1() const {
    return *m_statusBar;
}

// Panels count from 1, so panel 1 is m_panels[0]; panel 0 wraps to a huge index that at() rejects.
std::string frmOmnira::PanelText(int panel) const {
    return m_panels.at(static_cast<std::size_t>(panel - 1))->text().toStdString();
}

void frmOmnira::SetPanelText(int panel, const std::string& text) {
    m_panels.at(static_cast<std::size_t>(panel - 1))->setText(QString::fromStdString(text));
}

void frmOmnira::ClearLineStats() {
    for (int i = 0; i < static_cast<int>(m_statusBoxes.size()); ++i)
        SetStatusText(i, "");
}

// ---- Start-up ----------------------------------------------------------------------------------

bool frmOmnira::Form_Load() {
    return LoadUntilShown() && LoadShown();
}

bool frmOmnira::LoadUntilShown() {
    try {
        reg::RegistryObject configuration;
        // Serves as a presence test: the key is opened, but no value is read from it.
        configuration.OpenKey(HKEY_LOCAL_MACHINE, DetectorKey);
    } catch (const std::exception&) {
        omnira::showMessage("The system has not been properly set up.  Please use the "
                            "MirlStartup.exe to launch this program.  This program will exit.");
        return false;
    }
    try {
        m_treeViewName = "project";
        m_workspace = AdminWorkspace::Open(m_startup.programFolder, m_programDb);
        if (!m_workspace || !m_programDb)
            return false;
    } catch (const std::exception& e) {
        // AdminWorkspace::Open reports its own failures by null, so this handles what escapes it,
        // such as an exception from DBEngine::instance(). The result is still true: the window
        // gets shown, and m_startupStopped makes LoadShown skip the project and the start-up
        // values.
        startupError(e);
        m_startupStopped = true;
    }
    return true;
}

// Failures count on two levels. Without the controls or their event connections the result is
// false; a failure in the later start-up steps is shown, skips the steps after it and still gives
// true.
bool frmOmnira::LoadShown() {
    try {
        siteControls();
        connectEvents();
    } catch (const std::exception& e) {
        startupError(e);
        return false;
    }
    if (!m_startupStopped) {
        try {
            // The project comes first because handStartupValues passes m_currentProject on to the
            // document panel. The return value is not tested, so a refused path does not stop the
            // steps below.
            if (!m_startup.commandLine.empty())
                OpenProject(m_startup.commandLine);
            handStartupValues();
            readScofield();
            com::callMethod(ViewCtl1(), "instInit",
                            std::vector<com::Variant>{omnira::databaseObject(m_programDb)});
        } catch (const std::exception& e) {
            startupError(e);
        }
    }
    // Must be set before the two handlers below are called, since both return at once while it is
    // false. It is also set after a stopped start-up, when the controls are sited but were given
    // no values.
    m_loaded = true;
    // The resizes and an activation of the shown window came before the controls were there.
    Form_Resize();
    if (isActiveWindow())
        Form_Activate();
    return true;
}

// The number is 0 for a failure that is no automation error: a std::runtime_error with the text
// "disk full" is shown as '0 disk full'.
void frmOmnira::startupError(const std::exception& e) {
    omnira::showMessage("An error occured trying to open the Data Analysis App.  The error was '" +
                        std::to_string(omnira::errorNumber(e)) + " " + omnira::errorText(e) + "'");
}

void frmOmnira::handStartupValues() {
    IDispatch* panel = DocCtl1();
    com::putProperty(panel, "miParent", com::Variant(m_host.get()));
    com::putProperty(Comptbl1(), "programdb", omnira::databaseObject(m_programDb));
    com::putProperty(panel, "DefaultDataDir", com::Variant(m_currentProject));
    for (const char* lock : {"LockProjTxt", "LockExptTxt", "LockAnalysisTxt", "LockExpDesc"})
        com::callMethod(panel, lock, std::vector<com::Variant>{com::Variant(true)});
}

void frmOmnira::readScofield() {
    const auto rows = m_programDb->OpenRecordset("scofield");
    m_scofield.clear();
    // In DAO, MoveLast and MoveFirst fail on a recordset without rows, hence the test. Going to
    // the end makes the engine fetch the whole set before the loop.
    if (!rows->Eof()) {
        rows->MoveLast();
        rows->MoveFirst();
    }
    // A bound that is Null compares as no number: such a line never matches the cursor.
    for (; !rows->Eof(); rows->MoveNext()) {
        dao::Fields fields = rows->Fields();
        const com::Variant lower = fields(4)->Value();
        const com::Variant upper = fields(5)->Value();
        // One Null bound is enough to drop the row; continue still reaches the MoveNext in the
        // loop's header, so the walk goes on.
        if (lower.vt == VT_NULL || upper.vt == VT_NULL)
            continue;
        m_scofield.push_back({fields(0)->Value().toString(), lower.toDouble(), upper.toDouble()});
    }
    rows->Close();
}

// ---- Activation, resize and the status bar's clicks ---------------------------------------------

void frmOmnira::Form_Activate() {
    if (m_activated || !m_loaded)
        return; // before the end of the start-up, LoadShown runs it
    try {
        IDispatch* panel = DocCtl1();
        const com::Variant viewer = com::getProperty(panel, "miOmnira");
        // The panel already has a viewer, so nothing is handed over. m_activated stays false here,
        // and a later activation asks the panel again.
        if (viewer.vt == VT_DISPATCH && viewer.pdispVal)
            return;
        // Set before the calls into the controls, so that an activation arriving while they run
        // returns at the first test.
        m_activated = true;
        com::putProperty(panel, "miOmnira", com::Variant(ViewCtl1()));
        com::putProperty(Comptbl1(), "cdoc", com::Variant(ViewCtl1()));
        if (QWidget* tree = m_controls->site("Gproject1").widget())
            tree->setFocus();
    } catch (const std::exception& e) {
        com::raiseCallFault(e);
        // As any failure of the window's events: the next activation tries again.
        m_activated = false;
    }
}

void frmOmnira::Form_Resize() {
    if (!m_loaded)
        return; // the controls are not sited yet: LoadShown runs it
    try {
        const QWidget* panel = m_controls->site("DocCtl1").widget();
        if (!panel)
            return;
        // The view is told where the document panel's upper left corner lies within the window, in
        // twips. At 96 dpi a pixel is 15 twips, so a corner at (645, 300) is passed as 9675 and
        // 4500.
        const QPoint corner = panel->mapTo(this, QPoint(0, 0));
        const forms::TwipsRect place =
            forms::twipsFromPixels(QRect(corner, panel->size()), forms::screenDpi(this));
        com::putProperty(ViewCtl1(), "Docleft", com::Variant(static_cast<SHORT>(place.left)));
        com::putProperty(ViewCtl1(), "Doctop", com::Variant(static_cast<SHORT>(place.top)));
    } catch (const std::exception& e) {
        com::raiseCallFault(e);
        // Ignored, as while the window is minimised.
    }
}

void frmOmnira::changeEvent(QEvent* event) {
    Form::changeEvent(event);
    // One activation can come both through here and through event(); once the first has handed the
    // view over, m_activated makes the second do nothing.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Form_Activate();
}

bool frmOmnira::event(QEvent* event) {
    const bool handled = Form::event(event);
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    return handled;
}

void frmOmnira::resizeEvent(QResizeEvent* event) {
    Form::resizeEvent(event);
    Form_Resize();
}

// Acts on the release of a mouse button over a status bar label and turns its index into the panel
// number, so m_panels[0] reports panel 1. The event still goes to the base class, whose answer
// decides whether the label receives it.
bool frmOmnira::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease)
        for (std::size_t i = 0; i < m_panels.size(); ++i)
            if (watched == m_panels[i])
                StatusBar1_PanelClick(static_cast<int>(i + 1));
    return Form::eventFilter(watched, event);
}
