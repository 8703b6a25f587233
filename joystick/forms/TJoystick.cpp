#include "joystick/forms/TJoystick.h"

#include "joystick/forms/TSetupDlgForm.h"
#include "platform/thread/Clock.h"
#include "platform/trace/Trace.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace joystick {

namespace {

const QColor Green(0, 160, 0);
const QColor Yellow(230, 200, 0);
const QColor Orange(QRgb(0xFFB41E)); // 0x1EB4FF written blue byte first
const QColor Red(220, 0, 0);
constexpr const char* NotInitialised =
    "Application not initialized properly. Please check hardware and restart.";
constexpr const char* JoystickLost = "Unable to communicate with joystick, check connection!";
constexpr const char* ControllerLost =
    "Unable to communicate with the 6K controller, check connection!";

// The four tray images: in control, held by the motor server, disabled, no joystick.
QIcon trayImage(int index) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {Green, Yellow, QColor(140, 140, 140), Orange};
    p.setBrush(colours[index & 3]);
    p.setPen(QPen(Qt::black, 1.5));
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 22), QPointF(16, 9)); // the stick
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(12.5, 6, 7, 7));
    return QIcon(pixmap);
}

} // namespace

// A circle of one colour (the button and status indicators).
class TShape : public QWidget {
public:
    explicit TShape(QWidget* parent) : QWidget(parent) { setFixedSize(22, 22); }
    void setColour(const QColor& colour) {
        m_colour = colour;
        update();
    }
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(m_colour);
        p.setPen(Qt::black);
        p.drawEllipse(QRectF(1, 1, width() - 2, height() - 2));
    }

private:
    QColor m_colour = Green;
};

// "Close Confirmation Dialog": Hide (no) or Close (abort).
class TCloseQueryDlg : public QDialog {
public:
    explicit TCloseQueryDlg(QWidget* parent) : QDialog(parent) {
        setObjectName("TCloseQueryDlg");
        setWindowTitle("Close Confirmation Dialog");
        auto* layout = new QVBoxLayout(this);
        auto* title = new QLabel("Joystick Motor Control Program", this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        auto* text = new QLabel("Closing this program means the joystick will no longer drive "
                                "the stage. Hiding the program will leave it run in the "
                                "background, accessible through its tray icon. Please indicate "
                                "your choice below.",
                                this);
        text->setWordWrap(true);
        auto* hide = new QPushButton("Hide", this);
        auto* close = new QPushButton("Close", this);
        hide->setDefault(true);
        connect(hide, &QPushButton::clicked, this, [this] { done(IDNO); });
        connect(close, &QPushButton::clicked, this, [this] { done(IDABORT); });
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(hide);
        buttons->addWidget(close);
        layout->addWidget(title);
        layout->addWidget(text);
        layout->addLayout(buttons);
        resize(360, 150);
    }
    void reject() override { done(IDABORT); } // Escape is the cancel button, "Close"
};

TJoystick::TJoystick(QWidget* parent) : QWidget(parent) {
    setObjectName("TJoystick");
    setWindowTitle("Joystick");
    m_translation = std::make_unique<TVelModeMapper>(0);
    m_rotation = std::make_unique<TVelModeMapper>(3);

    auto* layout = new QVBoxLayout(this);
    auto* axes = new QGridLayout;
    const char* axisNames[] = {"Label1", "Label2", "Label3", "LabelAxis4"};
    for (int i = 0; i < 4; ++i) {
        m_axisLabels[std::size_t(i)] = new QLabel(this);
        m_axisLabels[std::size_t(i)]->setObjectName(axisNames[i]);
        m_bars[std::size_t(i)] = new QProgressBar(this);
        m_bars[std::size_t(i)]->setObjectName(QString("ProgressBar%1").arg(i + 1));
        m_bars[std::size_t(i)]->setTextVisible(false);
        m_velocityLabels[std::size_t(i)] = new QLabel(this);
        m_velocityLabels[std::size_t(i)]->setObjectName(QString("LblAxis%1Vel").arg(i + 1));
        m_velocityLabels[std::size_t(i)]->setMinimumWidth(70);
        axes->addWidget(m_axisLabels[std::size_t(i)], i, 0);
        axes->addWidget(m_bars[std::size_t(i)], i, 1);
        axes->addWidget(m_velocityLabels[std::size_t(i)], i, 2);
    }
    layout->addLayout(axes);
    auto* buttons = new QGridLayout;
    const char* buttonNames[] = {"Label4", "Label5", "Label6", "Label7"};
    for (int j = 0; j < 4; ++j) {
        m_shapes[std::size_t(j)] = new TShape(this);
        m_buttonLabels[std::size_t(j)] = new QLabel(this);
        m_buttonLabels[std::size_t(j)]->setObjectName(buttonNames[j]);
        buttons->addWidget(m_shapes[std::size_t(j)], 0, j, Qt::AlignHCenter);
        buttons->addWidget(m_buttonLabels[std::size_t(j)], 1, j, Qt::AlignHCenter);
    }
    m_indicator = new TShape(this);
    buttons->addWidget(m_indicator, 0, 4, Qt::AlignHCenter);
    buttons->addWidget(new QLabel("Busy status", this), 1, 4, Qt::AlignHCenter);
    layout->addLayout(buttons);
    m_showVelocities = new QCheckBox("Show Motor Velocities", this);
    m_showVelocities->setObjectName("CheckBox1");
    layout->addWidget(m_showVelocities);
    auto* modeRow = new QHBoxLayout;
    auto* group = new QGroupBox("Mapping Mode", this);
    auto* groupLayout = new QHBoxLayout(group);
    const char* modeNames[] = {"Slow", "Fast", "Log"};
    for (int m = 0; m < 3; ++m) {
        m_modes[std::size_t(m)] = new QRadioButton(modeNames[m], group);
        m_modes[std::size_t(m)]->setObjectName(QString("RadioButton%1").arg(m + 1));
        groupLayout->addWidget(m_modes[std::size_t(m)]);
        connect(m_modes[std::size_t(m)], &QRadioButton::clicked, this,
                [this] { RadioButton1Click(); });
    }
    m_modes[0]->setChecked(true);
    modeRow->addWidget(group);
    auto* setup = new QPushButton("Setup...", this);
    setup->setObjectName("BitBtn1");
    connect(setup, &QPushButton::clicked, this, [this] { CmdSetupDlgExecute(); });
    modeRow->addWidget(setup, 0, Qt::AlignBottom);
    layout->addLayout(modeRow);
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName("StatusBar1");
    m_statusBar->setSizeGripEnabled(false);
    layout->addWidget(m_statusBar);

    // The tray menu.
    m_menu = new QMenu(this);
    m_menu->setObjectName("PopupMenu1");
    m_menu->addAction("Open", this, [this] {
        show();
        raise();
        activateWindow();
    });
    m_menu->addAction("Show Setup Dialog", this, [this] { CmdSetupDlgExecute(); });
    m_menu->addSeparator();
    auto* modes = new QActionGroup(this);
    const char* actionNames[] = {"Slow Joystick", "Fast Joystick", "Log Joystick"};
    for (int m = 0; m < 3; ++m) {
        m_modeActions[std::size_t(m)] = m_menu->addAction(actionNames[m]);
        m_modeActions[std::size_t(m)]->setCheckable(true);
        modes->addAction(m_modeActions[std::size_t(m)]);
        connect(m_modeActions[std::size_t(m)], &QAction::triggered, this,
                [this, m] { setMode(uint8_t(m)); });
    }
    m_menu->addSeparator();
    m_toggle =
        m_menu->addAction("Enable Joystick", this, [this] { CmdToggleJoystickEnabledExecute(); });
    m_toggle->setObjectName("ItemToggleJoystickEnabled");
    m_menu->addAction("Quit...", this, [this] { CmdQuitExecute(); });
    m_tray = new QSystemTrayIcon(trayImage(2), this);
    m_tray->setContextMenu(m_menu);
    m_tray->setToolTip("Joystick");
    // The same menu on the window, for a desktop that shows no tray.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(mapToGlobal(at)); });

    m_timer = new QTimer(this);
    m_timer->setObjectName("Timer1");
    m_timer->setInterval(10);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_failed)
            ReconnectTimer();
        else
            Timer1Timer();
    });

    m_translation->LoadFromRegistry();
    m_rotation->LoadFromRegistry();
    LoadDirectionMap();
    // It starts in the tray, without a window; with no tray on this desktop the window shows.
    m_tray->show();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        show();
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { CloseWithoutAsking(); });
    FormCreate();
    resize(460, 300); // wide enough for the longest status text
}

TJoystick::~TJoystick() {
    m_timer->stop();
}

void TJoystick::FormCreate() {
    try {
        InitJoystick();
        m_driver = std::make_unique<vmc::TMotorJoystick>();
        m_driver->ReadAccelerations();
        m_device->OnButtonEvent = [this](int b, bool down) { JoystickButtonChanged(b, down); };
        m_translation->OnChange = [this](TVelModeMapper& m) { MapperChanged(m); };
        MapperChanged(*m_translation);
        m_driver->SetJoystickEnabled(false); // it always starts disabled
        m_timer->start();
    } catch (const std::exception& e) {
        m_timer->stop();
        MessageBox(e.what(), "", MB_OK | MB_ICONERROR);
    }
}

void TJoystick::InitJoystick() {
    auto device =
        std::make_unique<TCHJoystick>(winId() ? reinterpret_cast<void*>(winId()) : nullptr);
    if (m_device)
        device->OnButtonEvent = m_device->OnButtonEvent;
    m_device = std::move(device);
    setWindowTitle(QString::fromStdString(m_device->GetDeviceName()));
    m_axisCount = std::min(m_device->GetAxisCount(), 4);
    m_buttonCount = std::min(m_device->GetButtonCount(), 4);
    for (int i = 0; i < m_axisCount; ++i)
        m_device->SetAxisRange(i, 0, 65536);
    for (int i = 0; i < m_axisCount; ++i) {
        int32_t min = 0, max = 0;
        m_device->GetAxisRange(i, min, max);
        m_bars[std::size_t(i)]->setRange(min, max);
        m_axisLabels[std::size_t(i)]->setText(QString::fromStdString(m_device->GetAxisName(i)));
        m_device->SetDeadZone(i, 0.1);
    }
    for (int j = 0; j < m_buttonCount; ++j)
        m_buttonLabels[std::size_t(j)]->setText(QString::fromStdString(m_device->GetButtonName(j)));
}

void TJoystick::setTrayImage(int index) {
    if (index == m_trayImage)
        return;
    m_trayImage = index;
    m_tray->setIcon(trayImage(index));
}

void TJoystick::Timer1Timer() {
    const uint32_t now = thread::tickCount();
    try {
        m_indicator->setColour(m_driver->IsJoystickActive() ? Green : Yellow);
        const int state = m_driver->GetJoystickState();
        m_toggle->setText(state == 2 ? "Enable Joystick" : "Disable Joystick");
        setTrayImage(state);
        try {
            m_device->PollBufferedData();
        } catch (const std::exception&) {
            ShowJoystickStatus(false, JoystickLost);
            m_failed = true;
            m_lastSend = m_lastStatus = 0;
            // Losing the joystick must not leave the stage running.
            try {
                m_driver->StopDriven();
            } catch (const std::exception& e) {
                m_statusBar->showMessage(e.what());
            }
            return;
        }
        if (now - m_lastSend > 125) {
            m_lastSend = now;
            for (int i = 0; i < m_axisCount; ++i) {
                const int32_t position = m_device->GetAxisPosition(i);
                m_bars[std::size_t(i)]->setValue(position);
                // The rotation mapper serves the rotation axis (the fourth) only.
                TVelModeMapper& mapper = i == 3 ? *m_rotation : *m_translation;
                const double velocity =
                    mapper.MapVelocity(position, DirectionMap()[std::size_t(i)]);
                m_driver->SetMotorVelocity(i, velocity);
                if (m_showVelocities->isChecked())
                    m_velocityLabels[std::size_t(i)]->setText(
                        QString::number(m_driver->GetAxisVelocity(i)));
            }
        }
        if (now - m_lastStatus > 100) {
            m_statusBar->showMessage(QString::number(now - m_lastTick));
            m_lastStatus = now;
        }
        m_lastTick = now;
    } catch (const std::exception& e) {
        driverFailed(e);
    }
}

void TJoystick::driverFailed(const std::exception& e) {
    if (!m_driver || !m_driver->LinkLost()) {
        m_statusBar->showMessage(e.what());
        return;
    }
    // Nothing this program sends reaches the stage: it shows so, stops sending, and connects
    // again, killing what it set moving, before it drives again.
    ShowJoystickStatus(false, ControllerLost);
    m_failed = true;
    m_linkLost = true;
    m_lastSend = m_lastStatus = 0;
}

void TJoystick::ReconnectTimer() {
    try {
        if (m_linkLost) {
            if (!m_driver->Reconnect())
                return; // not due yet
        } else {
            InitJoystick();
        }
        ShowJoystickStatus(true, "");
        m_failed = false;
        m_linkLost = false;
    } catch (const std::exception& e) {
        OutputDebugString(std::string("MirlJoystick: reconnection: ") + e.what() + "\n");
    }
}

void TJoystick::ShowJoystickStatus(bool ok, const std::string& text) {
    m_toggle->setEnabled(ok);
    for (QProgressBar* bar : m_bars)
        bar->setEnabled(ok);
    if (ok) {
        m_tray->setToolTip("Joystick");
        return;
    }
    m_indicator->setColour(Orange);
    setTrayImage(3);
    m_statusBar->showMessage(QString::fromStdString(text));
    // The window usually sits hidden in the tray: the tray says it too.
    m_tray->setToolTip(QString::fromStdString(text));
    if (m_tray->isVisible())
        m_tray->showMessage("Joystick", QString::fromStdString(text), QSystemTrayIcon::Warning);
}

void TJoystick::JoystickButtonChanged(int button, bool down) {
    if (button >= 0 && button < 4)
        m_shapes[std::size_t(button)]->setColour(down ? Red : Green);
}

void TJoystick::MapperChanged(TVelModeMapper& mapper) {
    if (&mapper != m_translation.get())
        return;
    const int mode = mapper.MapMode();
    for (int m = 0; m < 3; ++m) {
        m_modes[std::size_t(m)]->setChecked(m == mode);
        m_modeActions[std::size_t(m)]->setChecked(m == mode);
    }
}

void TJoystick::setMode(uint8_t mode) {
    m_translation->SetMapMode(mode);
    m_rotation->SetMapMode(mode);
}

void TJoystick::RadioButton1Click() {
    for (int m = 0; m < 3; ++m) {
        if (m_modes[std::size_t(m)]->isChecked()) {
            setMode(uint8_t(m));
            return;
        }
    }
}

void TJoystick::notInitialised() {
    MessageBox(NotInitialised, "", MB_OK | MB_ICONWARNING);
}

void TJoystick::CmdToggleJoystickEnabledExecute() {
    if (!m_driver) {
        notInitialised();
        return;
    }
    try {
        m_driver->SetJoystickEnabled(m_driver->GetJoystickState() == 2);
    } catch (const std::exception& e) {
        driverFailed(e);
    }
}

void TJoystick::CmdSetupDlgExecute() {
    if (!m_driver) {
        notInitialised();
        return;
    }
    TSetupDlgForm dialog(this);
    std::array<double, 4> accelerations = m_driver->GetAccelerations();
    dialog.ShowValues(*m_translation, *m_rotation, accelerations);
    if (dialog.exec() != QDialog::Accepted)
        return;
    dialog.TakeValues(*m_translation, *m_rotation, accelerations);
    m_driver->SetAccelerations(accelerations);
    m_driver->WriteAccelerations();
    m_translation->SaveToRegistry();
    m_rotation->SaveToRegistry();
}

void TJoystick::CmdQuitExecute() {
    FCloseWithoutAsking = false;
    close();
}

void TJoystick::closeEvent(QCloseEvent* event) {
    if (FCloseWithoutAsking) {
        stopTheStage(false); // the session ends: nobody is there to answer a box
        event->accept();
        QCoreApplication::exit(0); // leaves the event loop (nothing without one)
        return;
    }
    TCloseQueryDlg dialog(this);
    if (dialog.exec() == IDNO) {
        event->ignore();
        // Tray only; on a desktop without a tray the window stays within reach, minimised.
        if (QSystemTrayIcon::isSystemTrayAvailable())
            hide();
        else
            showMinimized();
        return;
    }
    stopTheStage(true);
    event->accept();
    QCoreApplication::exit(0);
}

void TJoystick::stopTheStage(bool tell) {
    if (!m_driver)
        return;
    try {
        m_driver->StopDriven();
    } catch (const std::exception& e) {
        OutputDebugString(std::string("MirlJoystick: ") + e.what() + "\n");
        if (tell)
            MessageBox(e.what(), "", MB_OK | MB_ICONERROR); // the stage may still move: say so
    }
}

} // namespace joystick
