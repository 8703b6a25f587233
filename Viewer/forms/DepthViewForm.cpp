#include "Viewer/forms/DepthViewForm.h"

// clang-format off
#include "platform/com/Error.h" // first: Dispatch.h's templates call com::check
// clang-format on
#include "Viewer/ViewerState.h"
#include "Viewer/forms/ThreeDViewForm.h"
#include "Viewer/store/AdministrativeWorkspace.h"
#include "common/UserDataFolder.h"
#include "platform/chart/qt/ChartPainter.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Forms.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/Twips.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QResizeEvent>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace viewerforms {

namespace {

constexpr double MinimumTwips = 1000; // below it the resize leaves the chart as it is
constexpr const char* BindingEnergyTitle = "Binding energy (eV)";
constexpr const char* CountsTitle = "Counts";

bool runPrintDialog(QPrinter& printer, QWidget* owner) {
    QPrintDialog dialog(&printer, owner);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

frmDepthView::frmDepthView(QWidget* parent) : Form("frmDepthView", parent) {
    setWindowTitle("Depth Profile Viewer");
    PrintDialog = [this](QPrinter& printer) { return runPrintDialog(printer, this); };
    buildLayout();
    hookChart();
    m_depth.settings = viewer::LoadViewSettings(
        common::SettingsFileToRead(viewer::AppDir(), viewer::DepthSettingsFileName));
    ShowViewSettings();
    resize(640, 480);
}

frmDepthView::~frmDepthView() {
    unhookViewChart();
}

std::filesystem::path frmDepthView::settingsFile() {
    return common::UserSettingsFile(viewer::DepthSettingsFileName);
}

QAction* frmDepthView::addTool(QToolBar& bar, const char* name, const char* caption,
                               const char* tip) {
    QAction* action = bar.addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromUtf8(name));
    action->setToolTip(QString::fromUtf8(*tip ? tip : caption));
    connect(action, &QAction::triggered, this,
            [this, name] { forms::runHandler([&] { ToolClick(name); }); });
    return action;
}

void frmDepthView::buildLayout() {
    m_tools = new QToolBar(this);
    m_tools->setObjectName("Toolbar1");

    auto* viewButton = new QToolButton(m_tools);
    viewButton->setObjectName("mnuView");
    viewButton->setText("View");
    viewButton->setToolTip("Change the view of this form");
    viewButton->setPopupMode(QToolButton::InstantPopup);
    auto* viewMenu = new QMenu(viewButton);
    const struct {
        const char* name;
        const char* caption;
        const char* tip;
    } views[] = {
        {"mnuALL", "All", ""},
        {"mnuCurCycle", "Current Cycle Only", "Show only the current cycle from the element set"},
        {"mnuFCL", "First, Current, Last",
         "Show the first, current and last spectrum of this element"}};
    for (const auto& v : views) {
        QAction* action = viewMenu->addAction(QString::fromUtf8(v.caption));
        action->setObjectName(QString::fromUtf8(v.name));
        action->setToolTip(QString::fromUtf8(*v.tip ? v.tip : v.caption));
        action->setCheckable(true);
        const char* name = v.name;
        connect(action, &QAction::triggered, this,
                [this, name] { forms::runHandler([&] { ToolClick(name); }); });
    }
    viewButton->setMenu(viewMenu);
    m_tools->addWidget(viewButton);

    addTool(*m_tools, "mnuEdit", "Edit");
    addTool(*m_tools, "MnuCopy", "Copy");
    addTool(*m_tools, "MnuPrint", "Print");
    m_tools->addSeparator();
    m_tools->addWidget(new QLabel("Spectrum Separation Pcnt:", m_tools));
    m_separation = new QLineEdit(m_tools);
    m_separation->setObjectName("mnuSpecSep");
    m_separation->setToolTip("Spec Separation Pcnt");
    m_separation->setMaximumWidth(60);
    connect(m_separation, &QLineEdit::editingFinished, this,
            [this] { forms::runHandler([&] { SeparationCommitted(); }); });
    m_tools->addWidget(m_separation);
    addTool(*m_tools, "mnuStagger", "Separate")->setCheckable(true);
    addTool(*m_tools, "mnuOrient", "Cycle 1 in front",
            "Toggle spectrum order from 1 in front to 1 in back")
        ->setCheckable(true);

    m_chartWidget = new chart::ChartWidget(this);
    m_chartWidget->setObjectName("DepthView");

    m_status = new QStatusBar(this);
    m_status->setSizeGripEnabled(false);
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        m_panels[i] = new QLabel(m_status);
        m_status->addWidget(m_panels[i], 1);
    }
}

void frmDepthView::hookChart() {
    chart::Chart& chart = m_chartWidget->chart();
    chart.Legend.Visible = false;
    chart.Header.Visible = false;
    chart.BottomAxis.Inverted = true; // binding energy falls to the right, as in the view
    chart.BottomAxis.Title.Caption = BindingEnergyTitle;
    chart.LeftAxis.Title.Caption = CountsTitle;
    chart.OnGetAxisValueLabel.add([](chart::AxisKind kind, double value, std::string& text) {
        if (kind == chart::AxisKind::Left)
            text = viewer::LeftAxisLabel(value, text);
    });
    chart.OnMouseMove.add([this](int32_t, int32_t x, int32_t) { mouseMoved(x); });
    chart.OnAfterPaint.add([this](chart::Canvas& canvas) {
        m_depth.SetMeasurementMarkers(
            m_chartWidget->chart(), [this] { return viewLeftMaximum(); }, canvas);
    });
}

template <typename F> void frmDepthView::draw(F&& change) {
    const auto target = viewer::depthChartOn(m_chartWidget->chart());
    change(*target);
    m_chartWidget->update();
}

void frmDepthView::GSControl(com::ComPtr<ITChart> chart) {
    unhookViewChart();
    m_viewChart = std::move(chart);
    const std::shared_ptr<chart::Chart> model = chart::chartOf(m_viewChart.get());
    if (!model)
        return;
    const QPointer<frmDepthView> self(this);
    m_viewCookie = model->OnAfterDraw.add([self] {
        if (!self)
            return;
        self->m_depth.ViewChartDrawn();
        self->m_chartWidget->update();
    });
    m_viewModel = model;
}

void frmDepthView::unhookViewChart() {
    if (const auto model = m_viewModel.lock())
        model->OnAfterDraw.remove(m_viewCookie);
    m_viewModel.reset();
    m_viewCookie = 0;
}

double frmDepthView::viewLeftMaximum() const {
    if (const auto model = m_viewModel.lock())
        return model->axisMaximum(chart::AxisKind::Left);
    if (!m_viewChart)
        return 0;
    com::ComPtr<IAxes> axes;
    com::ComPtr<IAxis> left;
    double maximum = 0;
    com::check(m_viewChart->get_Axis(axes.put()));
    com::check(axes->get_Left(left.put()));
    com::check(left->get_Maximum(&maximum));
    return maximum;
}

void frmDepthView::ShowDepth(const com::ComPtr<IDispatch>& spectrumList, const std::string& element,
                             int32_t groupId, int16_t cycle) {
    draw([&](viewer::DepthChart& c) {
        m_depth.ShowDepth(spectrumList, element, groupId, cycle, c);
    });
}

void frmDepthView::Repaint() {
    draw([&](viewer::DepthChart& c) { m_depth.Repaint(c); });
}

void frmDepthView::DPTrack(int16_t cycle, const std::string& element) {
    draw([&](viewer::DepthChart& c) {
        m_panels[0]->setText(QString::fromStdString(m_depth.DPTrack(cycle, element, c)));
    });
}

void frmDepthView::ShowViewSettings() {
    const viewer::DepthViewSettings& s = m_depth.settings;
    const std::pair<const char*, int32_t> views[] = {{"mnuALL", viewer::AllCycles},
                                                     {"mnuCurCycle", viewer::CurrentCycleOnly},
                                                     {"mnuFCL", viewer::FirstCurrentLast}};
    for (const auto& [name, view] : views)
        tool(name)->setChecked(s.View == view);
    m_separation->setText(QString::fromStdString(viewer::SeparationText(s.Separation)));
    // the orientation tool is checked while cycle 1 is in front, so that a click always turns it
    tool("mnuOrient")->setText(s.Orient != 0 ? "Cycle 1 in Back" : "Cycle 1 in front");
    tool("mnuOrient")->setChecked(s.Orient == 0);
    tool("mnuStagger")->setChecked(s.Stagger);
}

void frmDepthView::SaveViewSettings() const {
    viewer::SaveViewSettings(settingsFile(), m_depth.settings); // a failed save keeps the old file
}

QAction* frmDepthView::tool(const std::string& toolName) const {
    for (QAction* action : findChildren<QAction*>())
        if (com::equalsNoCase(action->objectName().toStdString(), toolName))
            return action;
    return nullptr;
}

QString frmDepthView::panelText(std::size_t panel) const {
    return panel >= 1 && panel <= m_panels.size() ? m_panels[panel - 1]->text() : QString();
}

void frmDepthView::selectView(int32_t view) {
    m_depth.settings.View = view;
    ShowViewSettings();
    SaveViewSettings();
    draw([&](viewer::DepthChart& c) { m_depth.SetView(view, c); });
}

void frmDepthView::ToolClick(const std::string& toolName) {
    const std::pair<const char*, std::function<void()>> tools[] = {
        {"mnuEdit", [this] { Show3DViewProperties(this, m_chartWidget->control()); }},
        {"mnuStagger",
         [this] {
             draw([&](viewer::DepthChart& c) { m_depth.ToggleStagger(c); });
             tool("mnuStagger")->setChecked(m_depth.settings.Stagger);
             SaveViewSettings();
         }},
        {"mnuOrient",
         [this] {
             draw([&](viewer::DepthChart& c) { m_depth.ToggleOrient(c); });
             const bool front = m_depth.settings.Orient == 0;
             tool("mnuOrient")->setChecked(front);
             tool("mnuOrient")->setText(front ? "Cycle 1 in Front" : "Cycle 1 in Back");
         }},
        {"MnuCopy", [this] { copyChart(); }},
        {"MnuPrint", [this] { printChart(); }},
        {"mnuALL", [this] { selectView(viewer::AllCycles); }},
        {"mnuCurCycle", [this] { selectView(viewer::CurrentCycleOnly); }},
        {"mnuFCL", [this] { selectView(viewer::FirstCurrentLast); }},
    };
    for (const auto& [name, run] : tools) {
        if (com::equalsNoCase(toolName, name)) {
            run();
            return;
        }
    }
}

void frmDepthView::SeparationCommitted() {
    if (m_inSeparation)
        return;
    m_inSeparation = true;
    const std::shared_ptr<void> done(nullptr, [this](void*) { m_inSeparation = false; });
    bool accepted = false;
    draw([&](viewer::DepthChart& c) {
        accepted = m_depth.SetSeparation(m_separation->text().toStdString(), c);
    });
    if (!accepted) {
        ui::Question question;
        question.text = viewer::InvalidSeparationMessage;
        ui::service()->ask(question);
        m_separation->setText(
            QString::fromStdString(viewer::SeparationText(viewer::DefaultSeparation)));
    }
    SaveViewSettings();
}

void frmDepthView::copyChart() {
    chart::Chart& chart = m_chartWidget->chart();
    const chart::Color panel = chart.Panel.Color;
    chart.Panel.Color = chart::clWhite;
    m_chartWidget->update();
    QApplication::clipboard()->setImage(chart::chartImage(chart, m_chartWidget->size()));
    chart.Panel.Color = panel;
    m_chartWidget->update();
}

void frmDepthView::printChart() {
    QPrinter printer;
    if (!PrintDialog || !PrintDialog(printer))
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    chart::paintChart(m_chartWidget->chart(), painter, painter.viewport());
    painter.end();
    m_chartWidget->update(); // the plot rectangle back to the window's
}

void frmDepthView::mouseMoved(int32_t x) {
    if (m_depth.links().empty())
        return;
    if (const auto readout = m_depth.MouseReadout(m_chartWidget->chart(), x)) {
        m_panels[1]->setText(QString::fromStdString(readout->energy));
        m_panels[2]->setText(QString::fromStdString(readout->lines));
    }
    m_chartWidget->update();
}

bool frmDepthView::Unload() {
    m_depth.GHost = nullptr; // no more DPTrack events
    return false;
}

void frmDepthView::resizeEvent(QResizeEvent* event) {
    Form::resizeEvent(event);
    const int toolHeight = m_tools->sizeHint().height();
    const int statusHeight = m_status->sizeHint().height();
    m_tools->setGeometry(0, 0, width(), toolHeight);
    m_status->setGeometry(0, height() - statusHeight, width(), statusHeight);
    m_chartWidget->move(0, toolHeight);
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : ui::StandardDpi;
    if (ui::twipsFromPixels(width(), dpi) > MinimumTwips &&
        ui::twipsFromPixels(height(), dpi) > MinimumTwips)
        m_chartWidget->resize(width(), std::max(height() - statusHeight - toolHeight, 0));
}

void installDepthView() {
    viewer::viewerState().bindDepthView = [](IDispatch* mode, IDispatch* chart, IDispatch* view) {
        const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app || QThread::currentThread() != app->thread())
            return;
        auto* window = dynamic_cast<frmDepthView*>(forms::Forms::find("frmDepthView"));
        if (!window)
            window = &forms::load<frmDepthView>();
        window->LauchObj(mode);
        window->GSControl(com::ComPtr<IDispatch>(chart).query<ITChart>());
        window->ViewerCtl(view);
    };
}

} // namespace viewerforms
