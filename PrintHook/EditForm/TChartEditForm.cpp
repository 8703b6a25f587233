/*
 * Builds the dialog in code and ties its controls to one live chart in both directions. The
 * constructor loads the chart and fills the controls from it; from then on a control's signal runs
 * a handler, which calls a setter, which writes to the chart. Since Qt also emits these signals
 * when code changes a control, m_updating mutes handlers while controls are filled or a value is
 * being applied. Handlers run inside a boundary that keeps the first exception in m_failure and
 * closes the dialog, and exec raises it again after the event loop has ended.
 */
#include "PrintHook/EditForm/TChartEditForm.h"

#include "PrintHook/EditForm/ChartCallCheck.h"
#include "common/HrCheck.h"
#include "platform/chart/qt/ChartPainter.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/com/Bstr.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <utility>

namespace PH_PropSettings {

namespace {

constexpr int DotItem = 2; // "Dot", for any pen style without an item of its own
// The position is the radio item and the value the pen style, so item 5 gives style 7. Styles 5
// and 6 are not in the table and show as "Dot".
constexpr std::array<int32_t, 6> ItemPenStyles = {0, 1, 2, 3, 4, 7};

// The sample chart: one fast line series of a sine wave between 0 and 76.
constexpr LONG SampleSeriesClass = chart::scFastLine; // 6
constexpr int SamplePoints = 220;
// Points per radian: the last point, 219, lies at 219 / 34 = 6.44, just past one full period of
// 6.28.
constexpr double SampleXScale = 34.0;
constexpr double SampleAmplitude = 38.0;
constexpr OLE_COLOR DefaultPointColor = 0x20000000; // the series' own colour

// These defaults must stay inside the ranges set in buildPerspectivePage, because the setters drop
// a value outside them without a sign.
constexpr int Default3DPercent = 15;
constexpr int DefaultZoom = 100;
constexpr int DefaultRotation = 345;
constexpr int DefaultPerspective = 15;

// The form writes without looking at the result: a value the chart refuses leaves the chart as
// it was, and the control keeps what the user entered.
void ignoreWrite(HRESULT hr) {
    common::ignoreFailure(hr);
}

// Sets the flag for a scope and clears it on every way out.
class UpdatingScope {
public:
    // The destructor writes false and does not restore an earlier value, so two scopes on the same
    // flag must not nest: the inner one would unmute the handlers too early.
    explicit UpdatingScope(bool& flag) : m_flag(flag) { m_flag = true; }
    // A copy would clear the flag when it dies, while the first scope is still running.
    UpdatingScope(const UpdatingScope&) = delete;
    UpdatingScope& operator=(const UpdatingScope&) = delete;
    ~UpdatingScope() { m_flag = false; }

private:
    bool& m_flag;
};

// --- chart reads, each through the chart call check

using ChartRef = com::ComPtr<ITChart>;
using AxisRef = com::ComPtr<IAxis>;

AxisRef leftAxis(const ChartRef& chart) {
    const com::ComPtr<IAxes> axes = CHART_READ(ITChart, chart, Axis);
    return CHART_READ(IAxes, axes, Left);
}

AxisRef bottomAxis(const ChartRef& chart) {
    const com::ComPtr<IAxes> axes = CHART_READ(ITChart, chart, Axis);
    return CHART_READ(IAxes, axes, Bottom);
}

com::ComPtr<IPen> gridPenOf(const AxisRef& axis) {
    return CHART_READ(IAxis, axis, GridPen);
}

com::ComPtr<IAxisTitle> titleOf(const AxisRef& axis) {
    return CHART_READ(IAxis, axis, Title);
}

com::ComPtr<IPanel> panelOf(const ChartRef& chart) {
    return CHART_READ(ITChart, chart, Panel);
}

com::ComPtr<IAspect> aspectOf(const ChartRef& chart) {
    return CHART_READ(ITChart, chart, Aspect);
}

bool gridVisible(const AxisRef& axis) {
    const com::ComPtr<IPen> pen = gridPenOf(axis);
    // A VARIANT_BOOL is true as -1, so the test is against VARIANT_FALSE and not against 1.
    return CHART_READ(IPen, pen, Visible) != VARIANT_FALSE;
}

QString captionOf(const AxisRef& axis) {
    const com::ComPtr<IAxisTitle> title = titleOf(axis);
    return QString::fromStdString(CHART_READ(IAxisTitle, title, Caption).str());
}

QColor qColorOf(OLE_COLOR color) {
    return chart::toQColor(static_cast<chart::Color>(color));
}

// An OLE colour holds red in the lowest byte, then green, then blue. Red 255, green 128, blue 0
// gives 0x0080FF. The alpha of the QColor is dropped.
OLE_COLOR oleColorOf(const QColor& color) {
    return static_cast<OLE_COLOR>(color.red()) | static_cast<OLE_COLOR>(color.green()) << 8 |
           static_cast<OLE_COLOR>(color.blue()) << 16;
}

// Both ends count as inside, so the limits themselves can be set.
bool inRange(int v, const QSpinBox& box) {
    return v >= box.minimum() && v <= box.maximum();
}

bool inRange(int v, const QScrollBar& bar) {
    return v >= bar.minimum() && v <= bar.maximum();
}

// The bar keeps the value within its own range; the label shows the value itself.
void ShowScrollValue(int value, QScrollBar& bar, QLabel& label) {
    // With a range of 1 to 500, a value of 600 puts the bar at 500 while the label reads 600.
    // Moving the bar emits valueChanged, so the bar's handler runs too unless m_updating is set.
    bar.setValue(value);
    label.setText(QString::number(value));
}

// --- building the controls

template <typename Widget> Widget* named(Widget* widget, const char* name) {
    // Object names let a widget be found from outside with findChild. The pointer comes back
    // unchanged, so a control can be made and named in one expression.
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* rightJustifiedLabel(const char* name, const QString& text, QWidget* parent) {
    auto* label = named(new QLabel(text, parent), name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QPushButton* button(const char* name, const QString& text, QSize size, QWidget* parent) {
    auto* b = named(new QPushButton(text, parent), name);
    b->setMinimumSize(size);
    return b;
}

QScrollBar* scrollBar(const char* name, int minimum, int maximum, int position, QWidget* parent) {
    auto* bar = named(new QScrollBar(Qt::Horizontal, parent), name);
    // The range has to come before the value: a new bar runs from 0 to 99 and would cut a position
    // of 345 down to 99.
    bar->setRange(minimum, maximum);
    bar->setValue(position);
    bar->setSingleStep(1);
    // A click beside the slider moves by a single unit, just like the arrows.
    bar->setPageStep(1);
    // A scroll bar takes no keyboard focus by default; without this the bars would drop out of the
    // tab order.
    bar->setFocusPolicy(Qt::StrongFocus);
    bar->setMinimumWidth(160);
    return bar;
}

// The labels of the value bars are in Arial, their values one size larger.
void useArial(QWidget& widget, double scale) {
    QFont font = widget.font();
    font.setFamily(QStringLiteral("Arial"));
    // A font sized in pixels reports a point size of -1, which cannot be scaled, so it keeps its
    // size.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    widget.setFont(font);
}

} // namespace

int32_t PenStyleOfItem(int item) {
    // This also takes -1, the index of a group with nothing selected, and gives style 2 for it.
    if (item < 0 || item >= static_cast<int>(ItemPenStyles.size()))
        return ItemPenStyles[DotItem];
    return ItemPenStyles[static_cast<std::size_t>(item)];
}

int ItemOfPenStyle(int32_t style) {
    // The position found is the item number: style 7 is found at 5, while style 5 is not found and
    // becomes item 2.
    const auto found = std::find(ItemPenStyles.begin(), ItemPenStyles.end(), style);
    return found == ItemPenStyles.end() ? DotItem : static_cast<int>(found - ItemPenStyles.begin());
}

std::optional<QColor> chooseColorWithDialog(QWidget* parent, const QColor& initial) {
    const QColor chosen = QColorDialog::getColor(initial, parent);
    // Qt reports a cancelled dialog as an invalid colour.
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

// --- TShape

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::setBrushColor(const QColor& color) {
    m_brushColor = color;
    // Only schedules a repaint; paintEvent draws with the new colour when the event loop gets to
    // it.
    update();
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(m_brushColor);
    // A one-pixel outline reaches one pixel beyond the width and height of its rectangle. For the
    // 117 by 73 sample, 116 by 72 is drawn so that the right and bottom edges stay visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// --- TRadioGroup

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), m_items(new QButtonGroup(this)) {
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], this);
        // The button's id is its position in the list; itemIndex, setItemIndex and item all rely
        // on this.
        m_items->addButton(radio, i);
        layout->addWidget(radio);
    }
}

int TRadioGroup::itemIndex() const {
    // Gives -1 while no item is checked.
    return m_items->checkedId();
}

void TRadioGroup::setItemIndex(int item) {
    // An index without a button, such as -1, leaves the selection alone. Checking another item
    // raises the onClick handler, just as a user's click does.
    if (QAbstractButton* radio = m_items->button(item))
        radio->setChecked(true);
}

QRadioButton* TRadioGroup::item(int index) const {
    // The cast holds because the constructor adds nothing but radio buttons; an unknown index
    // gives null.
    return static_cast<QRadioButton*>(m_items->button(index));
}

int TRadioGroup::count() const {
    return static_cast<int>(m_items->buttons().size());
}

void TRadioGroup::onClick(std::function<void()> handler) {
    // A change of selection toggles two buttons, the old one off and the new one on. Passing on
    // only the second runs the handler once for each change.
    connect(m_items, &QButtonGroup::idToggled, this, [handler = std::move(handler)](int, bool on) {
        if (on)
            handler();
    });
}

// --- TChartEditForm: construction

TChartEditForm::TChartEditForm(QWidget* owner, const std::string& fileName) : QDialog(owner) {
    // The order matters: the chart comes from the widget made in buildForm, and the file must be
    // loaded before the controls are filled from it. The handlers may already be connected by
    // then, because UpdateControlsFromChart mutes them. An exception from here reaches the caller
    // directly, as exec is not running yet.
    buildForm();
    m_chart = m_chartControl->control();
    loadChart(fileName);
    connectHandlers();
    UpdateControlsFromChart();
}

TChartEditForm::~TChartEditForm() = default;

void TChartEditForm::buildForm() {
    setObjectName(QStringLiteral("TChartEditForm"));
    setWindowTitle(QStringLiteral("Chart Preferences Editor"));
    resize(890, 525);

    auto* Panel3 = named(new QWidget(this), "Panel3");
    Panel3->setFixedWidth(481);
    auto* panelLayout = new QVBoxLayout(Panel3);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    panelLayout->setSpacing(0);
    PageControl1 = named(new QTabWidget(Panel3), "PageControl1");
    PageControl1->addTab(buildChartPage(), QStringLiteral("Chart"));
    PageControl1->addTab(buildPerspectivePage(), QStringLiteral("Perspective"));
    PageControl1->setCurrentIndex(0);
    panelLayout->addWidget(PageControl1, 1);
    panelLayout->addWidget(buildButtonPanel());

    // The chart takes the place of the placeholder panel: the client area right of Panel3.
    m_chartControl = new chart::ChartWidget(this);
    m_chartControl->setObjectName(QStringLiteral("ChartControl"));
    auto* formLayout = new QHBoxLayout(this);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);
    formLayout->addWidget(Panel3);
    formLayout->addWidget(m_chartControl, 1);

    cmdDone->setDefault(true); // once it is inside the dialog, which keeps the default button
    // Must come last: Qt links tab stops only between widgets of the same window, and the pages
    // and the button panel join this one when they are added above.
    setTabOrder();
}

QWidget* TChartEditForm::buildChartPage() {
    // The page has no parent here; the tab widget takes ownership in addTab.
    auto* tbChart = named(new QWidget, "tbChart");

    auto* GroupBox1 = named(new QGroupBox(QStringLiteral("Grid"), tbChart), "GroupBox1");
    GroupBox1->setFixedWidth(193);
    cbGridVisible = named(new QCheckBox(QStringLiteral("Visible"), GroupBox1), "cbGridVisible");
    rgLineStyle =
        named(new TRadioGroup(QStringLiteral("Line Style"),
                              {QStringLiteral("Solid"), QStringLiteral("Dash"),
                               QStringLiteral("Dot"), QStringLiteral("Dash Dot"),
                               QStringLiteral("Dash Dot Dot"), QStringLiteral("Small Dots")},
                              GroupBox1),
              "rgLineStyle");
    // Makes sure one item is selected from the start. No handler is connected yet, so nothing is
    // written to the chart.
    rgLineStyle->setItemIndex(DotItem);
    auto* gridLayout = new QVBoxLayout(GroupBox1);
    gridLayout->addWidget(cbGridVisible);
    gridLayout->addWidget(rgLineStyle);

    cmdChartEdit = button("cmdChartEdit", QStringLiteral("Advanced Editor..."), {169, 41}, tbChart);
    cmdPanelColor = button("cmdPanelColor", QStringLiteral("Panel Color..."), {169, 41}, tbChart);
    shColor = named(new TShape(tbChart), "shColor");
    shColor->setFixedSize(117, 73);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(14);
    buttons->addWidget(cmdChartEdit);
    buttons->addWidget(cmdPanelColor);
    buttons->addSpacing(9);
    buttons->addWidget(shColor, 0, Qt::AlignHCenter);
    buttons->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(GroupBox1);
    top->addSpacing(47);
    top->addLayout(buttons);
    top->addStretch();

    // Both texts are only first fillings: the constructor replaces them with the axis captions
    // read from the chart.
    edtHTitle = named(new QLineEdit(QStringLiteral("Binding energv (eV)"), tbChart), "edtHTitle");
    edtVTitle = named(new QLineEdit(QStringLiteral("Counts"), tbChart), "edtVTitle");
    auto* titles = new QGridLayout;
    titles->setHorizontalSpacing(15);
    titles->setVerticalSpacing(24);
    titles->addWidget(rightJustifiedLabel("Label3", QStringLiteral("Horiz axis label"), tbChart), 0,
                      0);
    titles->addWidget(edtHTitle, 0, 1);
    titles->addWidget(rightJustifiedLabel("LabelTitle", QStringLiteral("Vert axis label"), tbChart),
                      1, 0);
    titles->addWidget(edtVTitle, 1, 1);

    auto* page = new QVBoxLayout(tbChart);
    page->setContentsMargins(16, 24, 16, 16);
    page->addLayout(top);
    page->addSpacing(40);
    page->addLayout(titles);
    page->addStretch();
    return tbChart;
}

QWidget* TChartEditForm::buildPerspectivePage() {
    auto* TabSheet3 = named(new QWidget, "TabSheet3");
    cmd3DDefaults =
        button("cmd3DDefaults", QStringLiteral("Restore default settings"), {289, 33}, TabSheet3);

    auto* GroupBox4 = named(new QGroupBox(TabSheet3), "GroupBox4");
    cb3D = named(new QCheckBox(QStringLiteral("3 Dimensions"), GroupBox4), "cb3D");
    cbOrth = named(new QCheckBox(QStringLiteral("Orthogonal"), GroupBox4), "cbOrth");
    cbOrth->setChecked(true);
    sp3DPct = named(new QSpinBox(GroupBox4), "sp3DPct");
    // The ranges of this box and of the three bars below double as the limits that Set3DPercent,
    // SetZoom, SetRotation and SetPerspective check. Widening one here also widens what reaches
    // the chart.
    sp3DPct->setRange(1, 100);
    sp3DPct->setValue(Default3DPercent);
    sp3DPct->setMinimumWidth(60);
    sbZoom = scrollBar("sbZoom", 1, 500, DefaultZoom, GroupBox4);
    lblZoomValue = named(new QLabel(QStringLiteral("100%"), GroupBox4), "lblZoomValue");
    sbRot = scrollBar("sbRot", 270, 360, DefaultRotation, GroupBox4);
    lblRotValue = named(new QLabel(QStringLiteral("345"), GroupBox4), "lblRotValue");
    sbPersp = scrollBar("sbPersp", 0, 100, DefaultPerspective, GroupBox4);
    lblPerspValue = named(new QLabel(QStringLiteral("15"), GroupBox4), "lblPerspValue");

    auto* grid = new QGridLayout(GroupBox4);
    grid->setContentsMargins(16, 24, 16, 24);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(28);
    grid->addWidget(cb3D, 0, 0, 1, 2);
    grid->addWidget(cbOrth, 0, 2, 1, 1, Qt::AlignRight);
    auto* percent = new QHBoxLayout;
    percent->addStretch();
    percent->addWidget(named(new QLabel(QStringLiteral("3D%"), GroupBox4), "Label8"));
    percent->addWidget(sp3DPct);
    percent->addStretch();
    grid->addLayout(percent, 1, 0, 1, 3);
    const std::array<std::tuple<const char*, QString, QScrollBar*, QLabel*>, 3> rows = {{
        {"Zoom", QStringLiteral("Zoom"), sbZoom, lblZoomValue},
        {"Label11", QStringLiteral("Rotation"), sbRot, lblRotValue},
        {"Label14", QStringLiteral("Perspective"), sbPersp, lblPerspValue},
    }};
    // Rows 0 and 1 hold the check boxes and the percentage, so the bars take rows 2 to 4.
    int row = 2;
    for (const auto& [name, text, bar, value] : rows) {
        QLabel* label = rightJustifiedLabel(name, text, GroupBox4);
        useArial(*label, 1.0);
        useArial(*value, 15.0 / 13.0);
        // Reserves room for four digits, so that the bar beside it keeps its length when a value
        // goes from 99 to 100. It is measured after useArial, since the width depends on the font.
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
        grid->addWidget(label, row, 0);
        grid->addWidget(bar, row, 1);
        grid->addWidget(value, row, 2);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    // After the loop row is 5, an empty row that takes the spare height and keeps the bars
    // together at the top.
    grid->setRowStretch(row, 1);

    auto* page = new QVBoxLayout(TabSheet3);
    page->setContentsMargins(32, 16, 22, 16);
    page->setSpacing(15);
    page->addWidget(cmd3DDefaults, 0, Qt::AlignHCenter);
    page->addWidget(GroupBox4);
    page->addStretch();
    return TabSheet3;
}

QWidget* TChartEditForm::buildButtonPanel() {
    auto* Panel2 = named(new QWidget, "Panel2");
    Panel2->setFixedHeight(41);
    cmdCancel = button("cmdCancel", QStringLiteral("Cancel"), {100, 25}, Panel2);
    cmdDone = button("cmdDone", QStringLiteral("Done"), {100, 25}, Panel2);
    // Cancel undoes nothing in the chart, which already holds the edits; it only changes the
    // result, and the caller then has to leave the chart unused.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdDone, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QHBoxLayout(Panel2);
    layout->setContentsMargins(8, 8, 27, 8);
    layout->setSpacing(12);
    layout->addStretch();
    layout->addWidget(cmdCancel);
    layout->addWidget(cmdDone);
    return Panel2;
}

void TChartEditForm::setTabOrder() {
    std::vector<QWidget*> order = {PageControl1, cbGridVisible};
    for (int i = 0; i < rgLineStyle->count(); ++i)
        order.push_back(rgLineStyle->item(i));
    // Together with the six radio items this makes 21 stops, which the loop below links as 20
    // neighbouring pairs.
    order.insert(order.end(), {cmdChartEdit, cmdPanelColor, edtHTitle, edtVTitle, cmd3DDefaults,
                               cb3D, cbOrth, sp3DPct, sbZoom, sbRot, sbPersp, cmdCancel, cmdDone});
    // The qualified name is needed, as the member function without parameters hides Qt's static
    // one.
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// The toggled, textChanged and valueChanged signals fire for changes made by code as well as by
// the user, so their handlers go through guarded or wrapped. The plain buttons emit clicked and do
// without that check, except for the panel colour.
void TChartEditForm::connectHandlers() {
    connect(cbGridVisible, &QCheckBox::toggled, this, [this] { cbGridVisibleClick(); });
    rgLineStyle->onClick([this] { rgLineStyleClick(); });
    connect(cmdChartEdit, &QPushButton::clicked, this, [this] { cmdChartEditClick(); });
    connect(cmdPanelColor, &QPushButton::clicked, this, [this] { cmdPanelColorClick(); });
    connect(edtHTitle, &QLineEdit::textChanged, this, [this] { edtAxisTitleChange(edtHTitle); });
    connect(edtVTitle, &QLineEdit::textChanged, this, [this] { edtAxisTitleChange(edtVTitle); });
    connect(cb3D, &QCheckBox::toggled, this, [this] { cb3DClick(); });
    connect(cbOrth, &QCheckBox::toggled, this, [this] { cbOrthClick(); });
    connect(cmd3DDefaults, &QPushButton::clicked, this, [this] { cmd3DDefaultsClick(); });
    connect(sp3DPct, &QSpinBox::valueChanged, this, [this] { sp3DPctChange(); });
    connect(sbZoom, &QScrollBar::valueChanged, this, [this] { sbZoomChange(); });
    connect(sbRot, &QScrollBar::valueChanged, this, [this] { sbRotChange(); });
    connect(sbPersp, &QScrollBar::valueChanged, this, [this] { sbPerspChange(); });
}

void TChartEditForm::loadChart(const std::string& fileName) {
    // With an error code the test answers false instead of throwing when the path cannot be
    // examined. A directory also counts as no file and leads to the sample chart.
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error)) {
        buildSampleChart();
        return;
    }
    // A file the chart cannot import leaves the chart as it is; the form opens all the same.
    ignoreWrite(CHART_READ(ITChart, m_chart, Import)->LoadFromFile(com::Bstr(fileName).get()));
}

void TChartEditForm::buildSampleChart() {
    ignoreWrite(aspectOf(m_chart)->put_View3D(VARIANT_FALSE));
    // A series already in the chart is reused and emptied, so that running this again would not
    // pile up series.
    if (CHART_READ(ITChart, m_chart, SeriesCount) == 0) {
        LONG index = 0;
        ignoreWrite(m_chart->AddSeries(SampleSeriesClass, &index));
    }
    com::ComPtr<ISeries> series;
    CHART_CHECK(m_chart->get_Series(0, series.put()));
    ignoreWrite(series->Clear());
    const com::Bstr noLabel("");
    for (int i = 0; i < SamplePoints; ++i) {
        const double x = i / SampleXScale;
        LONG index = 0;
        // Point 0 is (0, 38), point 53 lies near the top at 76 and point 160 near 0. Unlike the
        // writes above, a failure here is checked, as the sample would be incomplete.
        CHART_CHECK(series->AddXY(x, SampleAmplitude * std::sin(x) + SampleAmplitude, noLabel.get(),
                                  DefaultPointColor, &index));
    }
}

com::ComPtr<ITChart> TChartEditForm::GetChart() const {
    return m_chart;
}

int TChartEditForm::exec() {
    const int result = QDialog::exec();
    // Exceptions must not travel through Qt's event loop, so a handler's failure waits here until
    // the loop has ended. The exchange empties m_failure, so a later run does not raise the old
    // failure again.
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    return result;
}

// --- filling the controls and the setters

void TChartEditForm::UpdateControlsFromChart() {
    // Filling the controls fires their signals. Without the flag the handlers would write
    // half-filled values back, for instance a grid style that was only mapped to "Dot".
    const UpdatingScope updating(m_updating);

    const AxisRef left = leftAxis(m_chart);
    // One box stands for both grids and is ticked if either is visible. With only the bottom grid
    // on it shows ticked, and unticking it hides both. The line style below is taken from the left
    // axis alone.
    cbGridVisible->setChecked(gridVisible(left) || gridVisible(bottomAxis(m_chart)));
    const com::ComPtr<IPen> leftGrid = gridPenOf(left);
    rgLineStyle->setItemIndex(ItemOfPenStyle(CHART_READ(IPen, leftGrid, Style)));
    const com::ComPtr<IPanel> panel = panelOf(m_chart);
    shColor->setBrushColor(qColorOf(CHART_READ(IPanel, panel, Color)));
    edtHTitle->setText(captionOf(bottomAxis(m_chart)));
    edtVTitle->setText(captionOf(left));

    const com::ComPtr<IAspect> aspect = aspectOf(m_chart);
    // Set3D has to run before SetOrthogonal, which passes the state of cb3D on to Set3D. In the
    // other order a still unticked cb3D would switch off the chart's 3D view before it was read.
    Set3D(CHART_READ(IAspect, aspect, View3D) != VARIANT_FALSE);
    SetOrthogonal(CHART_READ(IAspect, aspect, Orthogonal) != VARIANT_FALSE);
    // Shown directly and not through SetZoom, which would ignore a value outside the bar's range.
    // A chart zoom of 600 thus stays 600 in the chart and on the label.
    ShowScrollValue(CHART_READ(IAspect, aspect, Zoom), *sbZoom, *lblZoomValue);
    ShowScrollValue(CHART_READ(IAspect, aspect, Rotation), *sbRot, *lblRotValue);
    ShowScrollValue(CHART_READ(IAspect, aspect, Perspective), *sbPersp, *lblPerspValue);
}

void TChartEditForm::Set3D(bool on) {
    if (on) {
        cbOrth->setEnabled(true);
        sp3DPct->setEnabled(true);
        cb3D->setChecked(true);
        // The three bars are usable only with 3D on and orthogonal off. The state of cbOrth is
        // read here, so a caller that changes it must do so before calling Set3D.
        const bool free = !cbOrth->isChecked();
        sbPersp->setEnabled(free);
        sbZoom->setEnabled(free);
        sbRot->setEnabled(free);
    } else {
        for (QWidget* control :
             std::initializer_list<QWidget*>{sbPersp, sbZoom, sbRot, cbOrth, sp3DPct})
            control->setEnabled(false);
        cb3D->setChecked(false);
    }
    ignoreWrite(aspectOf(m_chart)->put_View3D(toVariantBool(on)));
}

void TChartEditForm::SetOrthogonal(bool on) {
    // The box is set first because Set3D reads it to enable or disable the bars; the 3D state
    // itself is passed through unchanged.
    cbOrth->setChecked(on);
    Set3D(cb3D->isChecked());
    ignoreWrite(aspectOf(m_chart)->put_Orthogonal(toVariantBool(on)));
}

void TChartEditForm::Set3DPercent(int v) {
    // A value out of range changes neither the box nor the chart.
    if (!inRange(v, *sp3DPct))
        return;
    sp3DPct->setValue(v);
    ignoreWrite(aspectOf(m_chart)->put_Chart3DPercent(v));
}

void TChartEditForm::SetZoom(int v) {
    if (!inRange(v, *sbZoom))
        return;
    // The control is set before the chart is written, so it shows the new value even if the chart
    // refuses it.
    ShowScrollValue(v, *sbZoom, *lblZoomValue);
    ignoreWrite(aspectOf(m_chart)->put_Zoom(v));
}

void TChartEditForm::SetRotation(int v) {
    if (!inRange(v, *sbRot))
        return;
    ShowScrollValue(v, *sbRot, *lblRotValue);
    ignoreWrite(aspectOf(m_chart)->put_Rotation(v));
}

void TChartEditForm::SetPerspective(int v) {
    if (!inRange(v, *sbPersp))
        return;
    ShowScrollValue(v, *sbPersp, *lblPerspValue);
    ignoreWrite(aspectOf(m_chart)->put_Perspective(v));
}

void TChartEditForm::RestoreDefaults() {
    // Runs without m_updating set, so a control that really changes also fires its own handler.
    // From a zoom of 200, SetZoom(100) moves the bar, sbZoomChange sets 100 once more, and it ends
    // there because an unchanged value emits no signal.
    Set3DPercent(Default3DPercent);
    SetZoom(DefaultZoom);
    SetRotation(DefaultRotation);
    SetPerspective(DefaultPerspective);
    // Turns orthogonal on, which disables the three bars just reset, but leaves 3D on or off as
    // the user had it.
    SetOrthogonal(true);
}

// --- handlers

template <typename Body> void TChartEditForm::runHandler(Body&& body) noexcept {
    // The function is noexcept, so an exception that got past this block would end the program.
    // That is why everything is caught, whatever its type.
    try {
        body();
    } catch (...) {
        // Handlers can run inside one another, as during RestoreDefaults, so a later failure must
        // not replace the first.
        if (!m_failure)
            m_failure = std::current_exception();
        reject();
    }
    // Asks for a repaint after every handler, failed ones included, so that the picture follows
    // the chart.
    m_chartControl->update();
}

template <typename Body> void TChartEditForm::guarded(Body&& body) noexcept {
    // Leaves the flag as it is, so signals fired by the body can still reach other handlers.
    if (m_updating)
        return;
    runHandler(std::forward<Body>(body));
}

template <typename Body> void TChartEditForm::wrapped(Body&& body) noexcept {
    if (m_updating)
        return;
    // Taken only after the check above, so this scope never sits inside another one on the same
    // flag. While it lives, signals raised by the setter are dropped.
    const UpdatingScope updating(m_updating);
    runHandler(std::forward<Body>(body));
}

void TChartEditForm::cbGridVisibleClick() {
    guarded([this] {
        const VARIANT_BOOL visible = toVariantBool(cbGridVisible->isChecked());
        // The two writes are independent: if the chart refuses the left one, the bottom one is
        // still tried.
        ignoreWrite(gridPenOf(leftAxis(m_chart))->put_Visible(visible));
        ignoreWrite(gridPenOf(bottomAxis(m_chart))->put_Visible(visible));
    });
}

void TChartEditForm::rgLineStyleClick() {
    guarded([this] {
        const LONG style = PenStyleOfItem(rgLineStyle->itemIndex());
        ignoreWrite(gridPenOf(leftAxis(m_chart))->put_Style(style));
        ignoreWrite(gridPenOf(bottomAxis(m_chart))->put_Style(style));
    });
}

void TChartEditForm::cmdPanelColorClick() {
    guarded([this] {
        // Opens on the colour last chosen in this form, at first black, and not on the panel's
        // present colour.
        const std::optional<QColor> chosen = m_colorChooser(this, m_dlgColor);
        // Leaves only the lambda; the boundary still asks for its repaint.
        if (!chosen)
            return;
        m_dlgColor = *chosen;
        ignoreWrite(panelOf(m_chart)->put_Color(oleColorOf(*chosen)));
        shColor->setBrushColor(*chosen);
    });
}

void TChartEditForm::cmdChartEditClick() {
    // Not wrapped, because UpdateControlsFromChart takes its own scope on m_updating and the two
    // would nest.
    runHandler([this] {
        // The editor's own failure (none installed, say) leaves the chart as it is.
        ignoreWrite(m_chart->ShowEditor(-1));
        // The editor may have changed whatever the controls show, so they are read again from the
        // chart.
        UpdateControlsFromChart();
    });
}

void TChartEditForm::edtAxisTitleChange(const QLineEdit* sender) {
    guarded([this, sender] {
        // The sender decides the axis: the horizontal title belongs to the bottom axis, and the
        // other edit to the left one.
        const com::ComPtr<IAxis> axis =
            sender == edtHTitle ? bottomAxis(m_chart) : leftAxis(m_chart);
        // Runs on every keystroke. The temporary Bstr lives until the end of the statement, so its
        // pointer is valid throughout the call.
        ignoreWrite(titleOf(axis)->put_Caption(com::Bstr(sender->text().toStdString()).get()));
    });
}

void TChartEditForm::cb3DClick() {
    // By the time toggled arrives the box already has its new state, so Set3D finds it set and no
    // second signal follows.
    guarded([this] { Set3D(cb3D->isChecked()); });
}

void TChartEditForm::cbOrthClick() {
    guarded([this] { SetOrthogonal(cbOrth->isChecked()); });
}

void TChartEditForm::cmd3DDefaultsClick() {
    runHandler([this] { RestoreDefaults(); });
}

void TChartEditForm::sp3DPctChange() {
    // The box emits while the user types, so entering 45 over the old value writes 4 first and
    // then 45.
    wrapped([this] { Set3DPercent(sp3DPct->value()); });
}

void TChartEditForm::sbZoomChange() {
    wrapped([this] { SetZoom(sbZoom->value()); });
}

void TChartEditForm::sbRotChange() {
    // The bar emits during a drag as well, so the chart turns along with the slider and not only
    // on release.
    wrapped([this] { SetRotation(sbRot->value()); });
}

void TChartEditForm::sbPerspChange() {
    wrapped([this] { SetPerspective(sbPersp->value()); });
}

} // namespace PH_PropSettings
