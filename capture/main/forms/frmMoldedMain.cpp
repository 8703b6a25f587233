#include "capture/main/forms/frmMoldedMain.h"

#include "Viewer/interfaces/MirlViewer.h"
#include "capture/commands/CommandDispatcher.h"
#include "capture/commands/forms/XcbWindows.h"
#include "capture/globals/GlobalModule.h"
#include "capture/globals/WaitWindow.h"
#include "capture/globals/forms/QtTimerDriver.h"
#include "capture/globals/forms/WaitWindowView.h"
#include "capture/main/forms/MoldedMainCommands.h"
#include "capture/main/forms/frmTestMRS.h"
#include "capture/maintenance/forms/MaintenanceForms.h"
#include "capture/panel/NoticeWindows.h"
#include "capture/panel/VezoControlPanel.h"
#include "capture/panel/forms/NoticeForms.h"
#include "capture/panel/forms/VezoControlPanelForm.h"
#include "capture/project/forms/ProjectTreeWidget.h"
#include "capture/recipe/RecipeWindows.h"
#include "capture/recipe/forms/RecipePanel.h"
#include "capture/run/ExecutorSupport.h"
#include "capture/stage/StageWindows.h"
#include "capture/stage/forms/QtStageWindows.h"
#include "platform/com/Dispatch.h"
#include "platform/com/EventSink.h"
#include "platform/forms/ControlHost.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Geometry.h"
#include "platform/grid/qt/SpreadPrinter.h"
#include "platform/grid/qt/SpreadView.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/ToolBarLayout.h"
#include "platform/uiqt/QtToolBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace capture::mainforms {

namespace {

constexpr const char* PanelNames[] = {"SStatus", "SFunc", "Stime", "SLines", "SDoc"};
constexpr const char* PanelTips[] = {"System Status", "Current function executing",
                                     "Time remaining this function", "", ""};

QLineEdit* recipeField(const char* name, const char* tip, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setToolTip(tip);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, QColor(0xC0, 0xFF, 0xFF)); // light cyan
    box->setPalette(palette);
    return box;
}

// The Shift, Ctrl and Alt state as the window's key handler counts it (1, 2, 4).
int shiftState(Qt::KeyboardModifiers modifiers) {
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

int keyCodeOf(const QKeyEvent& event) {
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return 112 + (key - Qt::Key_F1);
    return 0;
}

} // namespace

frmMoldedMain::frmMoldedMain(capture::main::MoldedMain::Startup startup, QWidget* parent)
    : Form("MoldedMain", parent), m_comDlg1(std::make_unique<grid::SpreadPrinter>(this)) {
    setWindowTitle(capture::main::Caption);
    m_timers = std::make_unique<capture::globalsforms::QtTimerDriver>();
    m_panelWindows = std::make_unique<capture::panelforms::QtPanelWindows>(this);
    m_wait = std::make_unique<capture::globalsforms::WaitWindowView>(capture::frmWaitRes(), this);
    m_stage = std::make_unique<capture::stageforms::QtStageWindows>(this);
    capture::stage::SetStageWindows(m_stage.get());
    m_recipeWindows = std::make_unique<capture::stageforms::StageRecipeWindows>(this, *m_stage);
    capture::recipe::SetRecipeWindows(m_recipeWindows.get());
    capture::SetFormLookup(&forms::IsFormLoaded);
    buildWindow();
    siteControls();
    m_model = std::make_unique<capture::main::MoldedMain>(std::move(startup), *this);
    m_commands = std::make_unique<MoldedMainCommands>(*this);
    m_analysis = std::make_unique<capture::commands::AnalysisHandOver>(
        m_model->ProgramFolder(), capture::commands::DesktopWindows());
    m_dispatcher = std::make_unique<capture::commands::CommandDispatcher>(*m_commands, *m_analysis);
    m_model->toolCommand = [this](const std::string& tool) { toolClicked(tool); };
    connectEvents();
    qApp->installEventFilter(this);
}

frmMoldedMain::~frmMoldedMain() {
    qApp->removeEventFilter(this);
    m_controlEvents.clear();
    m_subscriptions.clear();
    m_dispatcher.reset();
    m_treeOptions.clear();
    delete m_treeWidget; // it shows the model's tree
    m_treeWidget = nullptr;
    m_model.reset();
    capture::recipe::SetRecipeWindows(nullptr);
    capture::stage::SetStageWindows(nullptr);
    m_controls.reset(); // the controls go before the widgets they live in
}

void frmMoldedMain::buildWindow() {
    resize(forms::pixelsX(16560, this), forms::pixelsX(9465, this));
    m_bar = new ui::QtToolBar(MoldedMainBarLayout(), this);
    m_bar->setObjectName("ActiveBar1");
    setMenuWidget(m_bar);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(buildTop());
    m_splitter = new QSplitter(Qt::Vertical, central);
    m_splitter->setObjectName("SSSplitter1");
    auto* top = new QSplitter(Qt::Horizontal, m_splitter);
    m_treePane = forms::ControlHost::makePane("TreeView1");
    top->addWidget(m_treePane);
    m_recipe = new capture::recipeforms::RecipePanel(top);
    m_recipe->setObjectName("RecipePanel");
    top->setSizes({forms::pixelsX(5190, this), forms::pixelsX(9570 + 510, this)});
    auto* bottom = new QSplitter(Qt::Horizontal, m_splitter);
    bottom->addWidget(forms::ControlHost::makePane("pgraph1"));
    bottom->addWidget(forms::ControlHost::makePane("DocCtl1"));
    bottom->setSizes({forms::pixelsX(10005, this), forms::pixelsX(5355, this)});
    m_splitter->setSizes({forms::pixelsX(3030, this), forms::pixelsX(5040, this)});
    layout->addWidget(m_splitter, 1);
    setCentralWidget(central);
    // The pause button holds its state: down while the run is paused.
    if (auto* pause = m_recipe->findChild<QPushButton*>("PauseBtn"))
        pause->setCheckable(true);
    buildStatusBar();
}

QWidget* frmMoldedMain::buildTop() {
    auto* top = new QWidget(this);
    top->setObjectName("TopStrip");
    auto* grid = new QGridLayout(top);
    grid->setContentsMargins(4, 2, 4, 2);
    m_category = recipeField("CategoryTxt", "", top);
    m_category->hide();
    m_recipeName = recipeField("ExperimentName", "Recipe name if it available.", top);
    m_description =
        recipeField("ExperimentDesc", "Description of selected Recipe if available", top);
    m_user = new QLineEdit(top);
    m_user->setObjectName("UserTxt");
    m_user->setToolTip("Enter Operator name.");
    grid->addWidget(new QLabel("Recipe", top), 0, 0);
    grid->addWidget(m_recipeName, 1, 0);
    grid->addWidget(new QLabel("User", top), 0, 1);
    grid->addWidget(m_user, 0, 2);
    grid->addWidget(new QLabel("Desc", top), 1, 1);
    grid->addWidget(m_description, 1, 2);
    const auto regionButton = [&](const char* name, const char* text, int column) {
        auto* b = new QPushButton(text, top);
        b->setObjectName(name);
        b->setAutoDefault(false);
        grid->addWidget(b, 0, column, 2, 1);
        return b;
    };
    auto* update = regionButton("UpdateMRSRgn", "Update\nRegion", 3);
    auto* test = regionButton("TestRegn", "Test\nRegion", 4);
    connect(update, &QPushButton::clicked, this,
            [this] { forms::runHandler([&] { m_model->executor().UpdateMRSRgn_Click(); }); });
    connect(test, &QPushButton::clicked, this,
            [this] { forms::runHandler([&] { m_model->executor().TestRegn_Click(); }); });
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(2, 3);
    grid->setColumnStretch(5, 4);
    for (QLineEdit* field : {m_recipeName, m_description, m_category})
        field->installEventFilter(this);
    return top;
}

void frmMoldedMain::buildStatusBar() {
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName("StatusBar1");
    m_statusBar->setSizeGripEnabled(false);
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        auto* label = new QLabel(m_statusBar);
        label->setObjectName(PanelNames[i]);
        label->setToolTip(PanelTips[i]);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMinimumWidth(forms::pixelsX(1440, this));
        m_statusBar->addWidget(label, i == 0 ? 4 : (i == 1 ? 2 : 1));
        m_panels[i] = label;
    }
    setStatusBar(m_statusBar);
    SetPanelText(1, "Idle");
}

void frmMoldedMain::siteControls() {
    m_controls = std::make_unique<forms::ControlHost>(*this);
    const auto place = [this](const char* progId, const char* name) {
        m_controls->addToPane(progId, name, *m_splitter);
    };
    place("VoviZadive.ViewCtl", "pgraph1");
    place("VoviZadive.DocCtl", "DocCtl1");
}

void frmMoldedMain::connectEvents() {
    m_subscriptions.push_back(
        m_bar->OnClick.subscribe([this](ui::Tool& tool) { toolClicked(tool); }));
    auto view = com::EventSink::create(__ViewCtl::info());
    view->on("STrack", [this](com::EventArgs& args) {
        m_model->STrack(args[0].toDouble(), args[1].toDouble(), args[2].toBool());
    });
    m_controlEvents.push_back(view->advise(m_controls->site("pgraph1").unknown()));
    auto panel = com::EventSink::create(__DocCtl::info());
    panel->on("DocStatus", [this](com::EventArgs& args) {
        SetPanelText(5, args[0].vt == VT_BSTR ? args[0].toString() : std::string());
    });
    m_controlEvents.push_back(panel->advise(m_controls->site("DocCtl1").unknown()));
    m_subscriptions.push_back(m_model->RunningChanged.subscribe([this](bool running) {
        m_treePane->setEnabled(!running);
        m_user->setReadOnly(running);
    }));
}

void frmMoldedMain::toolClicked(const std::string& tool) {
    m_dispatcher->Dispatch({tool, 0});
}

void frmMoldedMain::toolClicked(ui::Tool& tool) {
    m_dispatcher->Dispatch({tool.Name(), tool.Tag()});
}

// ---- MoldedMainView

void frmMoldedMain::ShowProjectTree(capture::project::ProjectTree& tree) {
    m_treeOptions.clear();
    delete m_treeWidget;
    m_treeWidget = new capture::project::ProjectTreeWidget(tree, m_treePane);
    m_treeWidget->setObjectName("ProjectTree");
    m_treePane->layout()->addWidget(m_treeWidget);
    // The recipe object's view options (RecipeView) are the tree's pair: their models' enabled
    // state (off while a run holds the window) reaches the tree's buttons.
    const auto follow = [this](const char* name, QAbstractButton& option) {
        capture::recipe::BoundControl& model = m_recipe->control(name);
        const auto apply = [&option, &model] { option.setEnabled(model.Enabled()); };
        m_treeOptions.push_back(model.Changed.subscribe(apply));
        apply();
    };
    follow("RecipeView0", m_treeWidget->recipeOption());
    follow("RecipeView1", m_treeWidget->experimentOption());
}

void frmMoldedMain::FocusTree() {
    if (m_treeWidget)
        m_treeWidget->treeWidget().setFocus(Qt::OtherFocusReason);
}

void frmMoldedMain::ShowBackupForm(const std::string& currentProject) {
    capture::maintenanceforms::ShowCaptureBackupForm(currentProject, this);
}

void frmMoldedMain::ShowTestInformation() {
    capture::mainforms::ShowTestInformation(this);
}

void frmMoldedMain::SetRecentProjects(const std::vector<capture::project::RecentProject>& entries) {
    for (std::size_t i = 0; i < 5; ++i) {
        ui::Tool* tool = m_bar->findTool("Mnu" + std::to_string(i + 1));
        if (!tool)
            continue;
        const bool shown = i < entries.size();
        tool->SetVisible(shown);
        tool->SetCaption(shown ? entries[i].path : std::string());
        tool->SetTag(shown ? entries[i].id : 0);
    }
}

void frmMoldedMain::SetCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

com::ComPtr<IDispatch> frmMoldedMain::ViewControl() {
    return com::ComPtr<IDispatch>(m_controls->control("pgraph1"));
}

com::ComPtr<IDispatch> frmMoldedMain::DocumentControl() {
    return com::ComPtr<IDispatch>(m_controls->control("DocCtl1"));
}

capture::recipe::VezoScript::Controls frmMoldedMain::RecipeControls() {
    return m_recipe->Controls();
}

void frmMoldedMain::SetPanelText(int panel, const std::string& text) {
    if (panel >= 1 && panel <= int(m_panels.size()))
        m_panels[std::size_t(panel - 1)]->setText(QString::fromStdString(text));
}

std::string frmMoldedMain::PanelText(int panel) const {
    if (panel < 1 || panel > int(m_panels.size()))
        return {};
    return m_panels[std::size_t(panel - 1)]->text().toStdString();
}

std::string frmMoldedMain::UserText() const {
    return m_user->text().toStdString();
}

void frmMoldedMain::SetUserText(const std::string& text) {
    m_user->setText(QString::fromStdString(text));
}

void frmMoldedMain::ShowRecipeFields(const std::string& category, const std::string& name,
                                     const std::string& description) {
    m_category->setText(QString::fromStdString(category));
    m_recipeName->setText(QString::fromStdString(name));
    m_description->setText(QString::fromStdString(description));
}

void frmMoldedMain::SetPauseDown(bool down) {
    if (auto* pause = m_recipe->findChild<QPushButton*>("PauseBtn")) {
        pause->setChecked(down);
        pause->setText(down ? "Resume" : "Pause");
    }
}

void frmMoldedMain::SetToolEnabled(const std::string& tool, bool enabled) {
    if (ui::Tool* found = m_bar->findTool(tool))
        found->SetEnabled(enabled);
}

void frmMoldedMain::SetToolChecked(const std::string& tool, bool checked) {
    if (ui::Tool* found = m_bar->findTool(tool))
        found->SetChecked(checked);
}

void frmMoldedMain::DoEvents() {
    QApplication::processEvents();
}

void frmMoldedMain::ServeWindow() {
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmMoldedMain::ShowMotionControlPnl(bool show) {
    m_stage->ShowMotionControlPnl(show);
    SetToolChecked("mnuMotionPnl", m_stage->motionPanel() != nullptr);
}

void frmMoldedMain::UnloadControlPanel() {
    if (QWidget* form = forms::Forms::find(capture::panel::frmVezoControlPnl::Name))
        form->close();
}

void frmMoldedMain::ShowBigDisplay() {
    capture::panelforms::ShowBigDisplay(this);
}

void frmMoldedMain::EditActiveCell() {
    // The cell's editor opens on the grid's current cell; the grid's EditMode follows it.
    QAbstractItemView& grid = m_recipe->view();
    if (!grid.isVisible() || !grid.currentIndex().isValid())
        return; // no recipe shown
    grid.setFocus();
    grid.edit(grid.currentIndex());
}

void frmMoldedMain::CloseWindow() {
    // Later, from the event loop: the caller may be inside a handler of the window. Two requests
    // before the loop runs close once.
    if (std::exchange(m_closePending, true))
        return;
    QTimer::singleShot(0, this, [this] {
        m_closePending = false;
        close();
    });
}

int32_t frmMoldedMain::Left() const {
    return int32_t(x() * forms::twipsPerPixelX(this));
}

int32_t frmMoldedMain::Top() const {
    return int32_t(y() * forms::twipsPerPixelX(this));
}

int32_t frmMoldedMain::GridLeft() const {
    const QPoint corner = m_recipe->view().mapTo(this, QPoint(0, 0));
    return int32_t(corner.x() * forms::twipsPerPixelX(this));
}

int32_t frmMoldedMain::GridTop() const {
    const QPoint corner = m_recipe->view().mapTo(this, QPoint(0, 0));
    return int32_t(corner.y() * forms::twipsPerPixelX(this));
}

// ---- events

void frmMoldedMain::Form_Resize() {
    // The layout follows the window; a size too small for the splitter is taken by the next.
}

bool frmMoldedMain::QueryUnload(forms::UnloadMode) {
    return !m_model->Form_QueryUnload();
}

void frmMoldedMain::resizeEvent(QResizeEvent* event) {
    Form::resizeEvent(event);
    Form_Resize();
}

void frmMoldedMain::keyPressEvent(QKeyEvent* event) {
    Form::keyPressEvent(event);
}

bool frmMoldedMain::eventFilter(QObject* watched, QEvent* event) {
    // Key preview: the window sees each key once, before the control with the focus, and never
    // swallows it.
    if (event->type() == QEvent::KeyPress && !m_passingKey) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const bool target = widget && (widget == QApplication::focusWidget() ||
                                       (!QApplication::focusWidget() && widget == this));
        if (target && widget->window() == this) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const int code = keyCodeOf(*key);
            const int shift = shiftState(key->modifiers());
            forms::runHandler([&] { m_model->Form_KeyDown(code, shift); });
            // Alt+E reaches the control as a key that types nothing (the box with the focus
            // would take the letter).
            if (code == 69 && shift == 4 && !key->text().isEmpty()) {
                QKeyEvent bare(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                               key->nativeVirtualKey(), key->nativeModifiers(), QString(),
                               key->isAutoRepeat(), key->count());
                m_passingKey = true;
                QApplication::sendEvent(watched, &bare);
                m_passingKey = false;
                return true;
            }
        }
        return Form::eventFilter(watched, event);
    }
    // The recipe fields send "NameChange" when they lose the focus with another text.
    const auto field = [&]() -> const char* {
        if (watched == m_category)
            return "Proj";
        if (watched == m_recipeName)
            return "Exp";
        if (watched == m_description)
            return "comment";
        return nullptr;
    }();
    if (field) {
        auto* box = static_cast<QLineEdit*>(watched);
        if (event->type() == QEvent::FocusIn)
            m_focusText = box->text().toStdString();
        else if (event->type() == QEvent::FocusOut)
            forms::runHandler([&] {
                m_model->RecipeFieldChanged(field, m_focusText, box->text().toStdString());
            });
    }
    return Form::eventFilter(watched, event);
}

} // namespace capture::mainforms
