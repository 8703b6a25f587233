#include "motorsetup/forms/frmMotorSetup.h"

#include "MotorControlIP/CompumotorRegistry.h"
#include "motorsetup/forms/TIPAddrPromptDlg.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QVBoxLayout>

namespace motorsetup {

namespace {

QLabel* pageText(const QStringList& lines, QWidget* parent) {
    auto* label = new QLabel(lines.join('\n'), parent);
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLabel* title(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    label->setFont(font);
    return label;
}

QWizardPage* newPage(const char* name) {
    auto* p = new QWizardPage;
    p->setObjectName(name);
    return p;
}

} // namespace

frmMotorSetup::frmMotorSetup(QWidget* parent) : QWizard(parent) {
    setObjectName("frmMotorSetup");
    setWindowTitle("Veltro Motor Control Setup/Diagnosis");
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    setOption(QWizard::NoDefaultButton, false);
    setButtonText(QWizard::BackButton, "Back");
    setButtonText(QWizard::NextButton, "Next");
    setButtonText(QWizard::FinishButton, "Finish");
    setButtonText(QWizard::CancelButton, "Abort");
    setPage(PageOptions, optionsPage());
    setPage(PageNotImplemented, notImplementedPage());
    setPage(PageStart, startPage());
    setPage(PageAddresses, addressesPage());
    setPage(PageIpTest, ipTestPage());
    setPage(PageMapper, mapperPage());
    setPage(PageTarnix, tarnixPage());
    setStartId(PageOptions);
    m_steps.processMessages = [] { QCoreApplication::processEvents(); };
    connect(this, &QWizard::currentIdChanged, this, [this](int id) { enterPage(id); });
    resize(620, 520);
}

frmMotorSetup::~frmMotorSetup() = default;

// ---- Pages
// ----------------------------------------------------------------------------------------

QWizardPage* frmMotorSetup::optionsPage() {
    auto* p = newPage("pnlQryOptions");
    auto* layout = new QVBoxLayout(p);
    layout->addWidget(title("Veltro Motor Control Setup Wizard", p));
    layout->addWidget(pageText({"Welcome to the Veltro motor control setup process. ", "",
                                "This step allows you to specify the type of motors you wish to "
                                "install or ",
                                "configure.", "",
                                "Select the type of interface, and then enable or disable the "
                                "individual axes as ",
                                "desired."},
                               p));
    auto* group = new QGroupBox("Interface Type", p);
    auto* row = new QHBoxLayout(group);
    const char* items[] = {"6K 4 axis controller", "HPIB 2100 controller", "None"};
    for (int i = 0; i < 3; ++i) {
        m_interface[std::size_t(i)] = new QRadioButton(items[i], group);
        row->addWidget(m_interface[std::size_t(i)]);
        connect(m_interface[std::size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (!on || m_entering)
                return;
            WriteInterfaceType(2 - i);
            enterOptions();
        });
    }
    layout->addWidget(group);
    auto* axes = new QGroupBox("Enable Motor Axes", p);
    auto* axisRow = new QHBoxLayout(axes);
    const char* names[] = {"X -axis", "Y -axis", "Z - axis", "Rotation - axis"};
    for (int i = 0; i < 4; ++i) {
        m_axes[std::size_t(i)] = new QCheckBox(names[i], axes);
        axisRow->addWidget(m_axes[std::size_t(i)]);
        connect(m_axes[std::size_t(i)], &QCheckBox::toggled, this, [this, i](bool on) {
            if (!m_entering)
                WriteAxisEnabled(i, on);
        });
    }
    layout->addWidget(axes);
    layout->addStretch();
    return p;
}

QWizardPage* frmMotorSetup::notImplementedPage() {
    auto* p = newPage("pnlNotImplemented");
    auto* layout = new QVBoxLayout(p);
    layout->addWidget(title("Setup functionality for this interface type not yet implemented", p));
    layout->addStretch();
    p->setFinalPage(true);
    return p;
}

QWizardPage* frmMotorSetup::startPage() {
    auto* p = newPage("pnlStart");
    auto* layout = new QVBoxLayout(p);
    layout->addWidget(title("Starting 6K Motor Control Diagnostic Utility", p));
    layout->addWidget(pageText(
        {"This utility will take you through several steps which experience has shown",
         "are most useful in resolving problems communicating with the 6K controller.", "",
         "First, physically examine the wiring. Check that the network card is",
         "connected to the 6K controller with a crossover cable if wired directly, or with ",
         "a normal cable if connected through a hub. The green LED on the 6K's ",
         "ethernet port should be lit. Make sure that any other software communicating",
         "with the 6K controller is shut down.", "",
         "Please turn off power to the 6K control module for 15 seconds, then reapply it ",
         "in order to reset the controller. The red LEDs on the face plate labelled 'Axis1' ",
         "through 'Axis4' should be lit.", "",
         "For the next step, you will need a null-modem cable to be connected between ",
         "the computer's serial port and the RS232 serial port of the 6K controller. ",
         "Please indicate the computer's serial port you intend to use.", "",
         "When you have completed these steps, press the Next button on this dialog."},
        p));
    auto* group = new QGroupBox("Serial Port Selection", p);
    auto* row = new QHBoxLayout(group);
    m_com1 = new QRadioButton("COM1", group);
    auto* com2 = new QRadioButton("COM2", group);
    m_com1->setChecked(true);
    row->addWidget(m_com1);
    row->addWidget(com2);
    row->addStretch();
    layout->addWidget(group);
    layout->addStretch();
    return p;
}

QWizardPage* frmMotorSetup::addressesPage() {
    auto* p = newPage("pnlAddresses");
    auto* layout = new QVBoxLayout(p);
    auto* text =
        new QLabel("IP addresses have been returned from both the registry and from the 6K "
                   "controller. Ethernet hardware addresses have also been retrieved "
                   "from both sources. Diagnostic messages appear in the text area below. "
                   "You many set a new IP address at this point.",
                   p);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Values in Registry", p), 0, 1);
    grid->addWidget(new QLabel("Values from 6K Controller", p), 0, 2);
    grid->addWidget(new QLabel("IP address", p), 1, 0);
    grid->addWidget(new QLabel("Hardware Address", p), 2, 0);
    for (int i = 0; i < 4; ++i) {
        auto* field = new QLineEdit(p);
        field->setReadOnly(true);
        field->setObjectName(QString("AddressField%1").arg(i));
        m_fields[std::size_t(i)] = field;
        // Field order: registry IP, controller IP, registry hardware, controller hardware.
        grid->addWidget(field, 1 + i / 2, 1 + i % 2);
    }
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    auto* newIp = new QPushButton("New Ip...", p);
    auto* refresh = new QPushButton("Refresh", p);
    connect(newIp, &QPushButton::clicked, this, [this] { newIpClicked(); });
    connect(refresh, &QPushButton::clicked, this, [this] { refreshClicked(); });
    buttons->addWidget(newIp);
    buttons->addWidget(refresh);
    buttons->addStretch();
    layout->addLayout(buttons);
    m_messages = new QPlainTextEdit(p);
    m_messages->setReadOnly(true);
    layout->addWidget(m_messages);
    return p;
}

QWizardPage* frmMotorSetup::ipTestPage() {
    auto* p = newPage("pnlIPTest");
    auto* layout = new QVBoxLayout(p);
    layout->addWidget(pageText(
        {"At this point, contact will be attempted with the 6K controller via the network ",
         "cable. If you have not already done so, please connect the controller to the ",
         "computer. If you are doing this directly, you will need to use a crossover ",
         "cable. If you are using a hub between the computer and the 6K, ",
         "straight-through network cable is correct.", "",
         "When the cabling is installed and the green link LED is lit on the network port ",
         "of the 6K please press the test button below."},
        p));
    auto* test = new QPushButton("Test", p);
    connect(test, &QPushButton::clicked, this, [this] { testClicked(); });
    auto* row = new QHBoxLayout;
    row->addWidget(test);
    row->addStretch();
    layout->addLayout(row);
    m_testResults = new QPlainTextEdit(p);
    m_testResults->setReadOnly(true);
    layout->addWidget(m_testResults);
    return p;
}

QWizardPage* frmMotorSetup::mapperPage() {
    auto* p = newPage("PnlMapper");
    auto* layout = new QVBoxLayout(p);
    layout->addWidget(pageText(
        {"The next step is to check the mapping of the joystick controls. If you are",
         "confident that the previous mapping is correct, you may skip this step by ",
         "checking the option below. When you press the 'next' button, either the ",
         "previous map will be enabled, or a mapping program will run, allowing you ",
         "to define a new map and save it. Then the joystick control program will be", "started."},
        p));
    m_skipMapping = new QCheckBox("Skip mapping progam and use previous map", p);
    layout->addWidget(m_skipMapping);
    layout->addStretch();
    return p;
}

QWizardPage* frmMotorSetup::tarnixPage() {
    auto* p = newPage("PnlTarnix");
    auto* layout = new QVBoxLayout(p);
    layout->addWidget(
        pageText({"The motor control setup process is now complete. Please indicate if ",
                  "want to lauch the VEZO data acquisition program at finish."},
                 p));
    m_startVezo = new QCheckBox("Start VEZO data acquisition program", p);
    layout->addWidget(m_startVezo);
    layout->addStretch();
    p->setFinalPage(true);
    return p;
}

// ---- Navigation
// -----------------------------------------------------------------------------------

int frmMotorSetup::nextId() const {
    switch (currentId()) {
    case PageOptions:
        return NextFromOptions();
    case PageStart:
        return PageAddresses;
    case PageAddresses:
        return PageIpTest;
    case PageIpTest:
        return PageMapper;
    case PageMapper:
        return PageTarnix;
    default:
        return -1; // pages 1 and 6 end with Finish
    }
}

bool frmMotorSetup::validateCurrentPage() {
    if (currentId() == PageMapper) {
        m_steps.MappingStep(m_skipMapping->isChecked());
        m_steps.JoystickStep();
    }
    return QWizard::validateCurrentPage();
}

void frmMotorSetup::reject() {
    if (MessageBox("Aborting will not roll back any changes. Are you sure you want to abort?",
                   "Veltro Motor Control Setup", MB_YESNO | MB_ICONQUESTION) == IDYES)
        QWizard::reject();
}

void frmMotorSetup::done(int result) {
    if (result == QDialog::Accepted && m_startVezo->isChecked())
        m_steps.StartAcquisitionProgram();
    QWizard::done(result);
}

void frmMotorSetup::enterPage(int id) {
    if (id == PageOptions)
        enterOptions();
    else if (id == PageAddresses)
        enterAddresses();
}

void frmMotorSetup::enterOptions() {
    m_entering = true;
    const OptionsPage state = EnterOptionsPage();
    m_interface[std::size_t(state.radioItem)]->setChecked(true);
    for (int i = 0; i < 4; ++i) {
        m_axes[std::size_t(i)]->setEnabled(state.axesEnabled);
        if (state.axesEnabled)
            m_axes[std::size_t(i)]->setChecked(state.axes[std::size_t(i)]);
    }
    m_entering = false;
}

void frmMotorSetup::enterAddresses() {
    for (QLineEdit* field : m_fields)
        field->clear();
    m_messages->clear();
    m_port.close();
    m_port.setDevice(vmc::ReadSerialDevice(m_com1->isChecked() ? 1 : 2));
    if (!m_query) {
        CompumotorSerialQuery::Hooks hooks;
        hooks.showField = [this](int field, const std::string& text) {
            m_fields[std::size_t(field)]->setText(QString::fromStdString(text));
        };
        hooks.addMessage = [this](const std::string& line) {
            m_messages->appendPlainText(QString::fromStdString(line));
        };
        hooks.promptIpAddress = [this](const std::string& caption, const std::string& prompt,
                                       std::string& address) {
            return TIPAddrPromptDlg::promptIpAddress(this, caption, prompt, address);
        };
        hooks.processMessages = [] { QCoreApplication::processEvents(); };
        m_query = std::make_unique<CompumotorSerialQuery>(m_port, std::move(hooks));
        m_query->OnIpConflict = [this](CompumotorSerialQuery& q) { ipConflict(q); };
        m_query->OnHardwareConflict = [](CompumotorSerialQuery&) {};
    }
    try {
        m_query->refreshAddresses();
    } catch (const std::exception& e) {
        m_messages->appendPlainText(QString("Fatal error: %1").arg(e.what()));
    }
}

void frmMotorSetup::refreshClicked() {
    if (!m_query)
        return;
    try {
        m_query->refreshAddresses();
    } catch (const std::exception& e) {
        MessageBox(e.what(), "", MB_OK | MB_ICONERROR);
    }
}

void frmMotorSetup::ipConflict(CompumotorSerialQuery& query) {
    std::string address = query.getAddressString(CompumotorSerialQuery::ControllerIp);
    if (!query.promptIpAddress("", "", address))
        return;
    const bool set = query.setControllerIp(address);
    m_messages->appendPlainText(QString::fromStdString(
        set ? "Ip address set to " + address : "Failure setting ip address to " + address));
}

void frmMotorSetup::newIpClicked() {
    if (!m_query)
        return;
    std::string address = "10.0.0.2";
    if (!m_query->promptIpAddress("Set IP Address for Compumotor 6K controller",
                                  "The new IP address you present here will be given to the "
                                  "controller and written to the registry",
                                  address))
        return;
    try {
        if (!m_query->setControllerIp(address))
            m_messages->appendPlainText("Failed to set ip address");
    } catch (const std::exception& e) {
        m_messages->appendPlainText(QString("Error setting ip address: %1").arg(e.what()));
    }
}

void frmMotorSetup::testClicked() {
    const std::string line = TestLink();
    if (!line.empty())
        m_testResults->appendPlainText(QString::fromStdString(line));
}

} // namespace motorsetup
