// MirlMotorSetup's window: the motor controller set-up wizard, one page per step (interface and
// axes, the diagnostic start, the controller's addresses over RS232, the link test, the joystick
// mapping, the end). The rules live in WizardSteps and CompumotorSerialQuery.
#pragma once

#include "motorsetup/CompumotorSerialQuery.h"
#include "motorsetup/WizardSteps.h"
#include "platform/sixk/SerialPort.h"

#include <QWizard>
#include <array>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace motorsetup {

class frmMotorSetup : public QWizard {
public:
    explicit frmMotorSetup(QWidget* parent = nullptr);
    ~frmMotorSetup() override;

    int nextId() const override;
    bool validateCurrentPage() override;
    void reject() override; // Abort
    void done(int result) override;

    // For tests: the address page's fields and messages, the serial port.
    QLineEdit* addressField(int index) const { return m_fields[std::size_t(index)]; }
    QPlainTextEdit* addressMessages() const { return m_messages; }
    QPlainTextEdit* testResults() const { return m_testResults; }
    sixk::SerialPort& serialPort() { return m_port; }
    CompumotorSerialQuery* query() const { return m_query.get(); }

private:
    void enterPage(int id);
    void enterOptions();
    void enterAddresses();
    void refreshClicked();
    void newIpClicked();
    void testClicked();
    void ipConflict(CompumotorSerialQuery& query);

    QWizardPage* optionsPage();
    QWizardPage* notImplementedPage();
    QWizardPage* startPage();
    QWizardPage* addressesPage();
    QWizardPage* ipTestPage();
    QWizardPage* mapperPage();
    QWizardPage* tarnixPage();

    std::array<QRadioButton*, 3> m_interface{};
    std::array<QCheckBox*, 4> m_axes{};
    QRadioButton* m_com1 = nullptr;
    std::array<QLineEdit*, 4> m_fields{};
    QPlainTextEdit* m_messages = nullptr;
    QPlainTextEdit* m_testResults = nullptr;
    QCheckBox* m_skipMapping = nullptr;
    QCheckBox* m_startVezo = nullptr;
    bool m_entering = false;
    sixk::SerialPort m_port;
    std::unique_ptr<CompumotorSerialQuery> m_query;
    ProgramSteps m_steps;
};

} // namespace motorsetup
