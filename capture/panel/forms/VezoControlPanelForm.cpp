/*
 * Builds the instrument control panel and ties it to the frmVezoControlPnl model. Most widgets are
 * bound to a control of the model, which carries values and user acts both ways, so the code here
 * is mainly layout. The form itself handles the window's own events: it asks the model before
 * closing, tells it of unloading, passes on the chart's size and reports focus. ShowControlPanel
 * loads the model first and shows the window only if the model is then loaded.
 */
#include "capture/panel/forms/VezoControlPanelForm.h"

#include "capture/panel/forms/ControlBinding.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/forms/ErrorReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace capture::panelforms {

using capture::panel::Control;

namespace {

// The minimum width is that many zeros in the box's font plus 12 pixels for the frame and margins:
// with digits 8 pixels wide, 7 characters give 56 + 12 = 68 pixels. It does not limit what can be
// typed.
QLineEdit* field(Control& control, int widthChars) {
    auto* box = bound(control, new QLineEdit);
    box->setAlignment(Qt::AlignRight);
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QString(widthChars, '0')) + 12);
    return box;
}

QLabel* label(Control& control) {
    auto* text = bound(control, new QLabel);
    text->setAlignment(Qt::AlignCenter);
    return text;
}

QLabel* heading(const char* text) {
    return new QLabel(QString::fromUtf8(text));
}

// A chart look for spectra: binding energy falling to the right, counts upwards, no legend.
void styleChart(chart::Chart& c) {
    // The chart must already hold a series; none is added here.
    chart::Series& series = c.SeriesList.at(0);
    series.Color = 0x800000; // navy
    series.Title = "Spectrum";
    c.Legend.Visible = false;
    // Puts high energies on the left.
    c.BottomAxis.Inverted = true;
    c.BottomAxis.Title.Caption = "Binding Energy (eV)";
    c.LeftAxis.Title.Caption = "Counts";
    c.Header.Visible = true;
    c.Header.Text = {""}; // the point under the mouse goes here
}

} // namespace

// The subscription hides the window when the model unloads by itself. During the form's own
// Unload() the flag is set and the close in progress is left to finish.
VezoControlPanelForm::VezoControlPanelForm(capture::panel::frmVezoControlPnl& model,
                                           QWidget* parent)
    : Form(capture::panel::frmVezoControlPnl::Name, parent), m_model(model),
      m_unloaded(model.Unloaded.subscribe([this] {
          if (!m_unloading)
              hide();
      })) {
    setWindowTitle(QString::fromUtf8(capture::panel::frmVezoControlPnl::Caption));
    build();
}

VezoControlPanelForm::~VezoControlPanelForm() = default;

// Runs once, from the constructor. Widgets are made without a parent and get one when the layout
// they are in belongs to a widget.
void VezoControlPanelForm::build() {
    capture::panel::frmVezoControlPnl& p = m_model;
    styleChart(p.TChart1());
    m_chart = new chart::ChartWidget(p.ChartPtr());
    m_chart->setObjectName("TChart1");
    m_chart->setMinimumSize(560, 300);

    // The instrument controls beside the chart.
    auto* instrument = new QGroupBox("Spectrometer Controles");
    auto* instrumentLayout = new QVBoxLayout(instrument);
    instrumentLayout->addWidget(bound(p.chkXrayOperate, new QCheckBox));
    instrumentLayout->addWidget(bound(p.chkFloodG, new QCheckBox));
    instrumentLayout->addWidget(bound(p.chkIonG, new QCheckBox));
    instrumentLayout->addWidget(heading("Aperture"));
    instrumentLayout->addWidget(bound(p.cboAperture, new QComboBox));
    instrumentLayout->addStretch();

    auto* progress = new QGroupBox;
    auto* progressLayout = new QGridLayout(progress);
    progressLayout->addWidget(heading("Scans"), 0, 0, Qt::AlignCenter);
    progressLayout->addWidget(label(p.ScanIndicator), 1, 0);
    progressLayout->addWidget(heading("Count Rate"), 2, 0, Qt::AlignCenter);
    progressLayout->addWidget(label(p.lblCountRate), 3, 0);
    // The labels can be found because the layout has already made them children of the group box
    // and the binding names a widget after its control. A control renamed in the model would give
    // a null pointer here. The font grows by 4 points, so 9 becomes 13.
    for (QLabel* shown : {progress->findChild<QLabel*>("ScanIndicator"),
                          progress->findChild<QLabel*>("lblCountRate")}) {
        QFont font = shown->font();
        font.setPointSize(font.pointSize() + 4);
        font.setBold(true);
        shown->setFont(font);
        shown->setMinimumWidth(110);
    }

    auto* initial = new QGroupBox("Initial Param");
    auto* initialLayout = new QVBoxLayout(initial);
    initialLayout->addWidget(bound(p.optlused, new QRadioButton));
    initialLayout->addWidget(bound(p.optDefalt, new QRadioButton));
    initialLayout->addWidget(bound(p.btnStoreState, new QPushButton));
    // The two options are exclusive: choosing one clears the other.
    QObject::connect(findChild<QRadioButton*>("optlused"), &QRadioButton::clicked, this,
                     [&p] { forms::runHandler([&] { p.optDefalt.SetValue(0); }); });
    QObject::connect(findChild<QRadioButton*>("optDefalt"), &QRadioButton::clicked, this,
                     [&p] { forms::runHandler([&] { p.optlused.SetValue(0); }); });

    auto* side = new QVBoxLayout;
    side->addWidget(instrument);
    side->addWidget(progress);
    side->addWidget(initial);

    // The region's fields in one row of labelled columns.
    auto* fields = new QGroupBox;
    auto* grid = new QGridLayout(fields);
    int column = 0;
    // Fills one grid column: the first widget in row 0, the second below it in row 1. Despite its
    // name, the optional third one shares row 0 and stands to the right of the first. The counter
    // moves on after each call, so the order of the calls is the order on screen.
    const auto addColumn = [&](QWidget* top, QWidget* under, QWidget* over = nullptr) {
        if (over) {
            auto* stack = new QWidget;
            auto* both = new QHBoxLayout(stack);
            both->setContentsMargins(0, 0, 0, 0);
            both->addWidget(top);
            both->addWidget(over);
            grid->addWidget(stack, 0, column, Qt::AlignCenter);
        } else {
            grid->addWidget(top, 0, column, Qt::AlignCenter);
        }
        grid->addWidget(under, 1, column);
        ++column;
    };
    addColumn(bound(p.cmdStrEnRef, new QPushButton), field(p.txtCBE, 7), label(p.lblCBE));
    addColumn(label(p.lblSpot), bound(p.cboSpot, new QComboBox));
    addColumn(label(p.lblRes), bound(p.cboRes, new QComboBox));
    addColumn(bound(p.cmdTime, new QPushButton), field(p.txtTime, 7), label(p.lblScanTime));
    addColumn(bound(p.chkScan, new QCheckBox), field(p.txtScans, 4));
    addColumn(label(p.lblWW), field(p.txtWW, 6));
    addColumn(label(p.lblStep), field(p.txtEvstp, 6));
    addColumn(label(p.lblAcqt), bound(p.cboAcqt, new QComboBox));
    // The slider row depends on the column count and must come after the last addColumn call.
    // Eight calls leave column at 8: the left label is in column 0, the slider spans 8 - 2 = 6
    // columns from 1 to 6, and the scale label is in column 7.
    auto* slider = bound(p.sldCBEadj, new QSlider(Qt::Horizontal));
    slider->setTickPosition(QSlider::TicksBelow);
    // The interval is in slider values, not pixels.
    slider->setTickInterval(10);
    grid->addWidget(label(p.lblevtic), 2, 0);
    grid->addWidget(slider, 2, 1, 1, column - 2);
    grid->addWidget(label(p.lblScale), 2, column - 1);

    auto* buttons = new QHBoxLayout;
    auto* start = bound(p.cmdStart, new QPushButton);
    start->setDefault(true);
    buttons->addWidget(start);
    buttons->addWidget(bound(p.cmdStop, new QPushButton));
    buttons->addStretch();
    buttons->addWidget(bound(p.cmdClose, new QPushButton));

    auto* top = new QHBoxLayout;
    // The stretch gives the chart all the extra width; the side column keeps its natural width.
    top->addWidget(m_chart, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(fields);
    layout->addLayout(buttons);
}

// True refuses the close. An unloaded model is not asked, so its window can always go; otherwise
// the model decides, and refuse stays false unless the handler gives an answer.
bool VezoControlPanelForm::QueryUnload(forms::UnloadMode) {
    if (!m_model.Loaded())
        return false;
    bool refuse = false;
    forms::runHandler([&] { refuse = m_model.Form_QueryUnload(); });
    return refuse;
}

// The flag is raised around the handler because Form_Unload can signal Unloaded, and the
// subscription would then hide the window in the middle of its closing.
bool VezoControlPanelForm::Unload() {
    m_unloading = true;
    forms::runHandler([&] { m_model.Form_Unload(); });
    m_unloading = false;
    return false;
}

void VezoControlPanelForm::resizeEvent(QResizeEvent* event) {
    Form::resizeEvent(event);
    // A resize can arrive before build() has made the chart, hence the test. The model gets the
    // size of the chart widget, not of the window.
    if (m_chart)
        m_model.SetChartSize(m_chart->width(), m_chart->height());
}

// Qt sends this event when the window itself takes the focus, not when one of its fields does, so
// moving between fields does not run Form_GotFocus.
void VezoControlPanelForm::focusInEvent(QFocusEvent* event) {
    Form::focusInEvent(event);
    forms::runHandler([&] { m_model.Form_GotFocus(); });
}

VezoControlPanelForm& ShowControlPanel(QWidget* owner) {
    static QPointer<VezoControlPanelForm> form;
    capture::panel::frmVezoControlPnl& model = capture::panel::ControlPanel();
    // A window is tied to one model by reference. If ControlPanel() now returns a different
    // object, the old window cannot be pointed at it and a new one is built.
    if (!form || &form->model() != &model)
        form = new VezoControlPanelForm(model, owner); // owned by the owner, or kept for the run
    forms::runHandler([&] { model.Form_Load(); });
    // Form_Load can leave the model unloaded. The window is then not shown, though the reference
    // returned is still valid.
    if (model.Loaded()) {
        forms::showModeless(*form, owner);
        // Brings a window that was already open, perhaps behind others, to the front.
        form->raise();
        form->activateWindow();
    }
    return *form;
}

} // namespace capture::panelforms
