/*
 * Builds the motion panel's widgets and ties them to a MotionPanel that holds the rules. Clicks,
 * edits, unit choices and timer ticks go to the panel inside forms::runHandler; when the panel
 * fires Changed, refresh copies its state back to the widgets. The timers too run only as the
 * panel's flags say. m_showing marks the time in which refresh itself is changing the controls.
 */
#include "capture/stage/forms/MotionPanelWindow.h"

#include "capture/stage/StageUnits.h"
#include "capture/stage/forms/StageFormParts.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Geometry.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSizePolicy>
#include <QTimer>
#include <QVBoxLayout>

namespace capture::stageforms {

namespace {

using capture::stage::AxisCount;
using capture::stage::AxisNames;
using capture::stage::MotionPanel;

// A position box selects its text when it gets the focus.
class PositionBox : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        // A mouse press that gives the focus goes on to place the cursor and would drop the
        // selection, so selecting waits for the next pass of the event loop. The boxes take at
        // most 6 characters, so 8 covers the whole text.
        QTimer::singleShot(0, this, [this] { setSelection(0, 8); });
    }
};

} // namespace

MotionPanelWindow::MotionPanelWindow(QWidget* parent)
    : Form(MotionPanel::FormName, parent), m_panel(std::make_unique<MotionPanel>()) {
    setWindowTitle(MotionPanel::Caption);
    // build must come before the subscription and the first refresh, which dereferences the
    // widgets made there; the panel exists already, from the initializer list.
    build();
    forms::setWidthTwips(*this, 5070);
    forms::setHeightTwips(*this, 5130);
    m_changed = m_panel->Changed.subscribe([this] { refresh(); });
    refresh();
}

MotionPanelWindow::~MotionPanelWindow() = default;

bool MotionPanelWindow::open() {
    bool opened = false;
    forms::runHandler([&] { opened = m_panel->Form_Load(); });
    // opened stays false when Form_Load ends without a result, and the panel can also have
    // unloaded itself while loading; in both cases the window is unloaded and the caller gets
    // false.
    if (!opened || m_panel->unloaded()) {
        unload();
        return false;
    }
    return true;
}

bool MotionPanelWindow::QueryUnload(forms::UnloadMode) {
    // A result of true refuses the closing. A panel that has already unloaded is not asked again,
    // so it cannot hold the window back.
    if (m_panel->unloaded())
        return false;
    bool refuse = false;
    forms::runHandler([&] { refuse = m_panel->QueryUnload(); });
    return refuse;
}

// Makes a button whose click runs the given panel method under runHandler. It starts as a child of
// the window; adding it to a group box's layout hands it to that box.
QPushButton* MotionPanelWindow::button(const char* name, const char* text, const char* tip,
                                       void (MotionPanel::*click)()) {
    auto* b = new QPushButton(buttonCaption(text), this);
    b->setObjectName(name);
    b->setToolTip(tip);
    // In a Qt dialog an auto-default button would take the Enter key, which the position boxes use
    // for cmdGotoPos_Click.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this,
            [this, click] { forms::runHandler([&] { (m_panel.get()->*click)(); }); });
    return b;
}

void MotionPanelWindow::build() {
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel("Motion Controls", this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    auto* top = new QHBoxLayout;
    auto* conf = button("cmdConf", "  Configure       Motors", "", &MotionPanel::cmdConf_Click);
    m_joystickFn = button("cmdJoystickFn", "Joystick buttons",
                          "Toggle the front two joystick buttons between the  [Set Home] or [Step "
                          "Position] modes.",
                          &MotionPanel::cmdJoystickFn_Click);
    m_angleSetUp = button("cmdAngleSetUp", "     Angle           Setup",
                          "Set up the coordinates and orientation for angle stage.",
                          &MotionPanel::cmdAngleSetUp_Click);
    for (QPushButton* b : {conf, m_joystickFn, m_angleSetUp}) {
        // One height for the row: the one-line caption as tall as the two-line ones.
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        top->addWidget(b);
    }
    layout->addLayout(top);

    auto* middle = new QHBoxLayout;
    auto* home = new QGroupBox("Home Controles", this);
    auto* homeGrid = new QGridLayout(home);
    m_joystickMode = new QLabel(home);
    m_joystickMode->setObjectName("lblJoystkMode");
    m_joystickMode->setToolTip("When enabled the Joystick buttons [XYZ] and [R] will set the "
                               "current position as home.");
    homeGrid->addWidget(m_joystickMode, 0, 0, 1, 3);
    homeGrid->addWidget(new QLabel("SET", home), 1, 0);
    auto* setXyz = button("cmdSetHomeXYZ", "XYZ", "Set current position as XYZ home",
                          &MotionPanel::cmdSetHomeXYZ_Click);
    auto* setR = button("cmdSetHomeR", "R", "Set current position as R home",
                        &MotionPanel::cmdSetHomeR_Click);
    homeGrid->addWidget(setXyz, 1, 1);
    homeGrid->addWidget(setR, 1, 2);
    homeGrid->addWidget(new QLabel("GOTO", home), 2, 0);
    auto* gotoXyz =
        button("cmdGotoHomeXYZ", "XYZ", "Goto home for XYZ", &MotionPanel::cmdGotoHomeXYZ_Click);
    auto* gotoR = button("cmdGotoHomeR", "R", "Goto home for R", &MotionPanel::cmdGotoHomeR_Click);
    homeGrid->addWidget(gotoXyz, 2, 1);
    homeGrid->addWidget(gotoR, 2, 2);
    middle->addWidget(home, 2);

    auto* rotation = new QGroupBox("Rotation", this);
    auto* rotationLayout = new QVBoxLayout(rotation);
    auto* cont = button("cmdRCont", "Cont", "Continuous Rotation", &MotionPanel::cmdRCont_Click);
    rotationLayout->addWidget(cont);
    rotationLayout->addWidget(
        button("cmdRStop", "Stop", "Stop Continuous Rotation", &MotionPanel::cmdRStop_Click));
    middle->addWidget(rotation, 1);
    layout->addLayout(middle);

    auto* lower = new QHBoxLayout;
    auto* enable = new QGroupBox("Enable", this);
    auto* enableLayout = new QVBoxLayout(enable);
    auto* panic = button("cmdMotionPanic", "PANIC", "Instant turn-off motors",
                         &MotionPanel::cmdMotionPanic_Click);
    QFont panicFont = panic->font();
    panicFont.setBold(true);
    panic->setFont(panicFont);
    enableLayout->addWidget(panic);
    m_motors = button("cmdEnableMotors", "Motors",
                      "Toggle to Green Enable,  Red disable.   Yellow = computer control. ",
                      &MotionPanel::cmdEnableMotors_Click);
    m_joystick = button("cmdEnableJoystick", "Joystick", "", &MotionPanel::cmdEnableJoystick_Click);
    enableLayout->addWidget(m_motors);
    enableLayout->addWidget(m_joystick);
    lower->addWidget(enable, 1);

    auto* units = new QGroupBox("Units", this);
    auto* unitsGrid = new QGridLayout(units);
    m_xyzUnits = new QComboBox(units);
    m_xyzUnits->setObjectName("cboXYZUnits");
    m_rUnits = new QComboBox(units);
    m_rUnits->setObjectName("cboRUnits");
    // The entries go in in array order, so a list index is also the index into XyzUnits or RUnits:
    // 1 is "inch" in the first and "raw" in the second.
    for (const auto& unit : capture::stage::XyzUnits)
        m_xyzUnits->addItem(unit.entry);
    for (const auto& unit : capture::stage::RUnits)
        m_rUnits->addItem(unit.entry);
    for (QComboBox* list : {m_xyzUnits, m_rUnits})
        list->setToolTip("Select units of measure");
    unitsGrid->addWidget(new QLabel("XYZ", units), 0, 0);
    unitsGrid->addWidget(m_xyzUnits, 0, 1);
    unitsGrid->addWidget(new QLabel("Rotation", units), 1, 0);
    unitsGrid->addWidget(m_rUnits, 1, 1);
    // activated comes from a user's choice and not from setCurrentIndex; m_showing also keeps out
    // anything raised while refresh sets the lists.
    connect(m_xyzUnits, &QComboBox::activated, this, [this](int entry) {
        if (!m_showing)
            forms::runHandler([&] { m_panel->cboXYZUnits_Pick(entry); });
    });
    connect(m_rUnits, &QComboBox::activated, this, [this](int entry) {
        if (!m_showing)
            forms::runHandler([&] { m_panel->cboRUnits_Pick(entry); });
    });
    lower->addWidget(units, 1);
    layout->addLayout(lower);

    auto* positions = new QGridLayout;
    auto* gotoPos = button("cmdGotoPos", "Goto  * or Get",
                           "Goto postion specified or Get Joystick Position.  *  = Use Enter.",
                           &MotionPanel::cmdGotoPos_Click);
    // One column per axis. The widgets are named after the axis, lblXPos and txtXPos for axis 0,
    // and stored by axis number, which is how refresh finds them.
    for (int axis = 0; axis < AxisCount; ++axis) {
        auto* label = new QLabel(this);
        label->setObjectName(QString("lbl%1Pos").arg(AxisNames[axis]));
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(60);
        auto* box = new PositionBox(this);
        box->setObjectName(QString("txt%1Pos").arg(AxisNames[axis]));
        box->setMaxLength(6);
        box->setAlignment(Qt::AlignCenter);
        box->setToolTip("Display current position, Enter new Position");
        // textEdited comes from typing and not from setText, so text set by the program does not
        // return to SetBoxText.
        connect(box, &QLineEdit::textEdited, this, [this, axis](const QString& text) {
            forms::runHandler([&] { m_panel->SetBoxText(axis, text.toStdString()); });
        });
        // Enter in any of the boxes does the same as the Goto button.
        connect(box, &QLineEdit::returnPressed, this,
                [this] { forms::runHandler([&] { m_panel->cmdGotoPos_Click(); }); });
        positions->addWidget(label, 0, axis);
        positions->addWidget(box, 1, axis);
        m_labels[std::size_t(axis)] = label;
        m_boxes[std::size_t(axis)] = box;
    }
    layout->addLayout(positions);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(gotoPos);
    auto* board = new QLabel(this);
    board->setObjectName("MessageBoard");
    bottom->addWidget(board, 1);
    layout->addLayout(bottom);

    // These are switched together by generalEnabled. PANIC and the rotation's Stop are not among
    // them, so refresh does not disable those two with the rest.
    m_general = {gotoPos, cont, gotoXyz, gotoR, setXyz, setR, m_xyzUnits, m_rUnits, conf};

    // Both timers are made stopped; refresh starts them when the panel's flags ask for it, and
    // they then tick every 500 ms.
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName("Timer1");
    m_timer1->setInterval(500);
    connect(m_timer1, &QTimer::timeout, this,
            [this] { forms::runHandler([&] { m_panel->Timer1_Timer(); }); });
    m_timer2 = new QTimer(this);
    m_timer2->setObjectName("Timer2");
    m_timer2->setInterval(500);
    connect(m_timer2, &QTimer::timeout, this,
            [this] { forms::runHandler([&] { m_panel->Timer2_Timer(); }); });
}

void MotionPanelWindow::refresh() {
    // Set for the whole of refresh, so the unit lists' handlers ignore changes made here.
    m_showing = true;
    const MotionPanel& p = *m_panel;
    applyLook(*m_motors, p.cmdEnableMotors());
    applyLook(*m_joystick, p.cmdEnableJoystick());
    applyLook(*m_joystickFn, p.cmdJoystickFn(), false);
    applyLook(*m_angleSetUp, p.cmdAngleSetUp(), false);
    applyLook(*m_joystickMode, p.lblJoystkMode());
    for (int axis = 0; axis < AxisCount; ++axis) {
        applyLook(*m_labels[std::size_t(axis)], p.lblPos(axis));
        applyLook(*m_boxes[std::size_t(axis)], p.txtPos(axis));
    }
    for (QWidget* control : m_general)
        control->setEnabled(p.generalEnabled());
    m_xyzUnits->setCurrentIndex(p.cboXYZUnits());
    m_rUnits->setCurrentIndex(p.cboRUnits());
    // Touched only when the state differs: start on a running QTimer begins its interval anew, so
    // a Changed arriving more often than every 500 ms would keep the timer from firing.
    if (p.Timer1Enabled() != m_timer1->isActive())
        p.Timer1Enabled() ? m_timer1->start() : m_timer1->stop();
    if (p.Timer2Enabled() != m_timer2->isActive())
        p.Timer2Enabled() ? m_timer2->start() : m_timer2->stop();
    m_showing = false;
    // Changed may be fired from inside a panel method that is still running, so the window is
    // unloaded only once control is back in the event loop. With this window as the timer's
    // context, the call is dropped if the window is destroyed first.
    if (p.unloaded() && loaded())
        QTimer::singleShot(0, this, [this] { unload(); });
}

} // namespace capture::stageforms
