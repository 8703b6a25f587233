/*
 * Lets the user choose a scale mode and an increment for the bottom and left axes, running both
 * through the same code with a table of member pointers. A chosen mode goes to the preferences and
 * rewrites the increment box, whose text is the value that Apply later converts and puts on the
 * chart. The constructor builds the widgets without touching preferences or chart; AfterLoadSetup
 * then has to run before the handlers are useful, since it keeps the ranges that the computed
 * modes need and the modes that Cancel selects again.
 */
#include "Viewer/forms/AdjustAxesForm.h"

#include "platform/com/Error.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/OleColor.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <utility>

namespace viewerforms {

namespace {

const char* const axesCaption = "Adjust Axes Scales";
const char* const notNumeric = "The value in either XIncrement or YIncrement Box must be numeric.  "
                               "Please correct and try again";
// The position in this array is the mode number stored in the preferences, so reordering entries
// would change what is saved. The two position constants below must move with it.
const char* const modeNames[] = {"Auto", "AutoCoarse", "AutoFine", "Fixed"};
constexpr int autoPosition = 0;
constexpr int fixedPosition = 3;
constexpr int yIncMaxLength = 15;
// An OLE color holds its bytes as blue, green, red from the top: 0xFFFFC0 is blue FF, green FF and
// red C0.
constexpr OLE_COLOR lightCyan = 0xFFFFC0; // a computed or disabled increment
constexpr OLE_COLOR white = 0xFFFFFF;     // an increment waiting for input

// What differs between the two axes: captions, the members of the preferences and the chart's axis.
struct AxisMembers {
    const char* name;
    const char* modeLabel;
    const char* incrementLabel;
    const char* prompt; // the increment box of a Fixed axis
    HRESULT (_DynamicPref::*getMin)(double*);
    HRESULT (_DynamicPref::*getMax)(double*);
    HRESULT (_DynamicPref::*getIncrement)(double*);
    HRESULT (_DynamicPref::*getMode)(SHORT*);
    HRESULT (_DynamicPref::*putMode)(SHORT);
    HRESULT (_DynamicPref::*updateMinMax)(double*, double*);
    HRESULT (_DynamicPref::*computeIncrement)(double*);
    HRESULT (IAxes::*chartAxis)(IAxis**);
};

// Indexed by the Axis enum, so the X entry must stay first and the Y entry second.
const AxisMembers axisMembers[] = {
    {"X", "X Axis Setting", "X Increment", "Enter X Inc", &_DynamicPref::get_xmin,
     &_DynamicPref::get_XMax, &_DynamicPref::get_XInc, &_DynamicPref::get_XMode,
     &_DynamicPref::put_XMode, &_DynamicPref::UpdateXMinMax, &_DynamicPref::ComputeBottomInc,
     &IAxes::get_Bottom},
    {"Y", "Y Axis Setting", "Y Increment", "Enter Y Inc", &_DynamicPref::get_YMin,
     &_DynamicPref::get_YMax, &_DynamicPref::get_YInc, &_DynamicPref::get_YMode,
     &_DynamicPref::put_YMode, &_DynamicPref::UpdateYMinMax, &_DynamicPref::ComputeLeftInc,
     &IAxes::get_Left},
};

void storeMode(_DynamicPref& pref, const AxisMembers& members, int16_t mode) {
    com::check((pref.*members.putMode)(mode));
}

// T follows from the getter passed in: double for ranges and increments, SHORT for modes. The
// call's result is checked before the value is handed out.
template <typename T> T read(_DynamicPref& pref, HRESULT (_DynamicPref::*get)(T*)) {
    T value{};
    com::check((pref.*get)(&value));
    return value;
}

// The number of a box as CDbl reads it; none for text that is no number (IsNumeric False).
std::optional<double> numericValue(const QLineEdit& box) {
    // A vb::Error from the conversion is the sign of non-numeric text; other exceptions pass
    // through to the caller.
    try {
        return vb::CDbl(com::Variant(box.text().toStdString()));
    } catch (const vb::Error&) {
        return std::nullopt;
    }
}

// Text fields paint their background from Base and button-like widgets from Button, so setting
// both roles lets one helper serve the line edits and the combo boxes.
void setBackColor(QWidget& widget, OLE_COLOR color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Base, forms::colorFromOle(color));
    palette.setColor(QPalette::Button, forms::colorFromOle(color));
    widget.setPalette(palette);
}

QString numberText(double value) {
    return QString::fromStdString(vb::CStr(value));
}

} // namespace

frmAdjAxis::frmAdjAxis(QWidget* parent) : ViewChartDialog("frmAdjAxis", parent) {
    setWindowTitle(QString::fromUtf8(axesCaption));
    buildLayout();
}

void frmAdjAxis::AfterLoadSetup() {
    // The ranges must be kept before any mode is selected, because modeChanged passes them to the
    // preferences for the computed modes and would otherwise pass zeros.
    for (const Axis axis : {XAxis, YAxis}) {
        const AxisMembers& members = axisMembers[axis];
        m_axes[axis].keptMin = read(prefs(), members.getMin);
        m_axes[axis].keptMax = read(prefs(), members.getMax);
    }
    // This text survives only for a mode without an entry in the list. For a listed mode, the
    // selection below replaces it.
    for (const Axis axis : {XAxis, YAxis})
        m_axes[axis].increment->setText(numberText(read(prefs(), axisMembers[axis].getIncrement)));
    for (const Axis axis : {XAxis, YAxis}) {
        setBackColor(*m_axes[axis].mode, lightCyan);
        selectMode(axis, read(prefs(), axisMembers[axis].getMode));
        // Read back after the selection has stored the mode, so this is what the preferences
        // report from then on.
        m_axes[axis].keptMode = read(prefs(), axisMembers[axis].getMode);
    }
}

void frmAdjAxis::Apply() {
    // Both boxes are converted before either axis is touched, so one bad entry leaves both
    // increments as they were. The prompt of a Fixed axis, such as "Enter X Inc", is no number and
    // ends up here until it is replaced.
    const auto y = numericValue(*m_axes[YAxis].increment);
    const auto x = numericValue(*m_axes[XAxis].increment);
    if (!x || !y) {
        MessageBox(notNumeric, axesCaption, MB_OK);
        return;
    }
    // An axis at Auto gets the chart's automatic spacing (increment 0), whatever its box shows.
    for (const auto& [axis, value] : {std::pair{YAxis, *y}, std::pair{XAxis, *x}})
        setAxisIncrement(axis, m_axes[axis].mode->currentIndex() == autoPosition ? 0.0 : value);
    com::check(chart().Repaint());
}

// Closes without applying: increments typed since the last Apply are dropped, while chosen modes
// are already in the preferences and stay.
void frmAdjAxis::OK() {
    unload();
}

void frmAdjAxis::Cancel() {
    // The selection comes first because Apply reads the list position and the box, and both are
    // rewritten here. A kept mode of Auto, for example, puts "1" in the box and makes Apply set
    // increment 0.
    for (const Axis axis : {XAxis, YAxis})
        selectMode(axis, m_axes[axis].keptMode);
    Apply();
    unload();
}

void frmAdjAxis::buildLayout() {
    auto* frame = new QGroupBox(QStringLiteral("Methods for Setting Scale"), this);
    auto* grid = new QGridLayout(frame);
    addAxisRow(XAxis, *grid, 0);
    addAxisRow(YAxis, *grid, 1);
    // The limit belongs to the Y box alone, and Qt also cuts text set by code to it.
    m_axes[YAxis].increment->setMaxLength(yIncMaxLength);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const std::pair<const char*, void (frmAdjAxis::*)()> actions[] = {
        {"Apply", &frmAdjAxis::Apply}, {"OK", &frmAdjAxis::OK}, {"Cancel", &frmAdjAxis::Cancel}};
    for (const auto& [text, handler] : actions) {
        const auto action = handler; // a lambda captures a variable, not a binding
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        // The caption also makes the object name, as in "cmdApply", so changing a caption renames
        // the button.
        button->setObjectName(QStringLiteral("cmd") + QString::fromUtf8(text));
        connect(button, &QPushButton::clicked, this,
                [this, action] { forms::runHandler([&] { (this->*action)(); }); });
        buttons->addWidget(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);
}

void frmAdjAxis::addAxisRow(Axis axis, QGridLayout& grid, int row) {
    const AxisMembers& members = axisMembers[axis];
    const QString name = QString::fromUtf8(members.name);
    auto* mode = new QComboBox;
    mode->setObjectName(QStringLiteral("cbo%1Mode").arg(name));
    for (const char* text : modeNames)
        mode->addItem(QString::fromUtf8(text));
    // Adding the first item to an empty combo box selects it, so the selection is cleared again.
    // The handler is connected further down, which keeps this filling from storing a mode.
    mode->setCurrentIndex(-1);
    auto* increment = new QLineEdit;
    increment->setObjectName(QStringLiteral("txt%1Inc").arg(name));
    grid.addWidget(new QLabel(QString::fromUtf8(members.modeLabel)), row, 0);
    grid.addWidget(mode, row, 1);
    grid.addWidget(new QLabel(QString::fromUtf8(members.incrementLabel)), row, 2);
    grid.addWidget(increment, row, 3);
    // Stored before the connection is made, since modeChanged finds its widgets through m_axes.
    m_axes[axis].mode = mode;
    m_axes[axis].increment = increment;
    connect(mode, &QComboBox::currentIndexChanged, this,
            [this, axis] { forms::runHandler([&] { modeChanged(axis); }); });
}

void frmAdjAxis::modeChanged(Axis axis) {
    const int position = m_axes[axis].mode->currentIndex();
    if (position < 0)
        return; // no entry chosen
    const AxisMembers& members = axisMembers[axis];
    // The mode is stored before the range update and the increment computation below, which are
    // called on the same preferences.
    com::check((prefs().*members.putMode)(static_cast<SHORT>(position)));
    QLineEdit& box = *m_axes[axis].increment;
    if (position == autoPosition) {
        // The "1" is there to pass the number check in Apply, which sets 0 for this mode
        // regardless of the text.
        box.setText(QStringLiteral("1"));
        setBackColor(box, lightCyan);
        box.setEnabled(false);
    } else if (position == fixedPosition) {
        box.setText(QString::fromUtf8(members.prompt));
        setBackColor(box, white);
        box.setEnabled(true);
    } else { // the box keeps its enabled state
        // Copies go in because the call takes pointers and may write through them; the kept range
        // has to stay as found at setup for later selections.
        double min = m_axes[axis].keptMin;
        double max = m_axes[axis].keptMax;
        com::check((prefs().*members.updateMinMax)(&min, &max));
        // The increment is computed after the range update. The box stays disabled when coming
        // from Auto and editable when coming from Fixed.
        box.setText(numberText(read(prefs(), members.computeIncrement)));
        setBackColor(box, lightCyan);
    }
}

// Selects the mode's entry and runs the selection handler, also when the entry is selected
// already. A mode that has no entry leaves the list without a selection and is stored as it is.
void frmAdjAxis::selectMode(Axis axis, int16_t mode) {
    QComboBox& list = *m_axes[axis].mode;
    const bool listed = mode >= 0 && mode < list.count();
    {
        // Signals are blocked so that the explicit call below is the one run of modeChanged,
        // whether or not the index changes. With four entries, mode 2 selects AutoFine, while mode
        // 7 clears the selection and is stored as 7.
        const QSignalBlocker quiet(list);
        list.setCurrentIndex(listed ? mode : -1);
    }
    if (listed)
        modeChanged(axis);
    else
        storeMode(prefs(), axisMembers[axis], mode);
}

void frmAdjAxis::setAxisIncrement(Axis axis, double value) const {
    com::ComPtr<IAxes> axes;
    com::check(chart().get_Axis(axes.put()));
    // The table's pointer picks the chart's bottom axis for X and its left axis for Y.
    const auto getAxis = axisMembers[axis].chartAxis;
    com::ComPtr<IAxis> chartAxis;
    com::check(((*axes).*getAxis)(chartAxis.put()));
    com::check(chartAxis->put_Increment(value));
}

} // namespace viewerforms
