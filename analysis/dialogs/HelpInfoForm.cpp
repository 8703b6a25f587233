#include "analysis/dialogs/HelpInfoForm.h"

#include "analysis/dialogs/FormParts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace analysisforms {

frmHelpInfo::frmHelpInfo(QWidget* parent) : Form("frmHelpInfo", parent) {
    setWindowTitle(QStringLiteral("Help Information About Mirl Analysis"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    buildLayout();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void frmHelpInfo::Fill(const analysis::VersionInfo& version) {
    const std::string& name = version.ProductName;
    m_title->setText(qtext(name));
    m_version->setText(qtext(version.Comments));
    m_operatingSystem->setText(qtext(analysis::OperatingSystemText(name)));
    m_systemBus->setText(qtext(analysis::SystemInterfaceText(name)));
    m_motion->setText(qtext(analysis::MotorInterfaceText(name)));
    m_joystick->setText(qtext(analysis::JoystickText(name)));
}

void frmHelpInfo::Close() {
    unload();
}

void frmHelpInfo::buildLayout() {
    m_title = namedLabel(this, "lblSoftTitle", "Title", Qt::AlignCenter);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    m_title->setFont(titleFont);
    m_version = namedLabel(this, "lblVersion", "Versiion");
    m_operatingSystem = namedLabel(this, "lblOPSym", "OP SYS");
    m_systemBus = namedLabel(this, "lblSystemBus", "System Interface");
    m_motion = namedLabel(this, "lblMotionInt", "Motor Intrerface");
    m_joystick = namedLabel(this, "lblJoystick", "Joystick Type");

    auto* frame = new QGroupBox(QStringLiteral("Information"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout;
    int row = 0;
    auto addRow = [&](const char* caption, QLabel* value) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), frame), row, 0);
        grid->addWidget(value, row++, 1);
    };
    addRow("Version:", m_version);
    addRow("Required Operating System", m_operatingSystem);
    addRow("System Interface:", m_systemBus);
    addRow("Motor Interface:", m_motion);
    addRow("Type Joystick:", m_joystick);
    grid->setColumnStretch(1, 1);

    auto* notice = new QLabel(QStringLiteral("Copyright \u00A9 Norvane. All rights reserved.\n"
                                             "This program is protected by copyright law.\n"
                                             "For support, contact Norvane customer service."),
                              frame);
    notice->setObjectName(QStringLiteral("lblNotice"));
    notice->setWordWrap(true);
    auto* inside = new QVBoxLayout(frame);
    inside->addWidget(m_title);
    inside->addLayout(grid);
    inside->addSpacing(notice->fontMetrics().height() / 2);
    inside->addWidget(notice);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(namedButton(this, "Command1", "Close", [this] { Close(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);
}

frmHelpInfo& ShowAboutBox(QWidget* owner) {
    static QPointer<frmHelpInfo> form;
    if (!form || !form->loaded())
        form = &forms::load<frmHelpInfo>();
    form->Fill(analysis::analysisVersion());
    forms::showModeless(*form, owner);
    form->raise();
    form->activateWindow();
    return *form;
}

} // namespace analysisforms
