#include "motorsetup/forms/frmMotorSetup.h"

#include "MotorControlIP/CompumotorRegistry.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"
#include "sim/sixk/testsupport/SimProcess.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

using namespace motorsetup;

QApplication& app() {
    static int argc = 1;
    static char name[] = "frmMotorSetupTest";
    static char* argv[] = {name, nullptr};
    static auto* application = new QApplication(argc, argv); // lives until the process ends
    return *application;
}

class FormTest : public ::testing::Test {
protected:
    FormTest() { app(); }
    testsupport::ScopedRegistry m_registry;
    std::shared_ptr<ui::ScriptedMessageService> m_ui =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_service{m_ui};
};

TEST_F(FormTest, WithoutAnInterfaceTypeNoneIsChosenAndNextLeadsToTheNotImplementedPage) {
    frmMotorSetup wizard;
    wizard.show();
    EXPECT_EQ(wizard.currentId(), PageOptions);
    const auto radios = wizard.page(PageOptions)->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 3);
    EXPECT_EQ(radios[2]->text(), "None");
    EXPECT_TRUE(radios[2]->isChecked()) << "\"None\" is chosen";
    EXPECT_FALSE(radios[0]->isChecked());
    std::string written;
    vmc::ReadRegistryString("InterfaceType", written, HKEY_LOCAL_MACHINE, ConfigurationKey);
    EXPECT_EQ(written, "None") << "and written";
    const auto boxes = wizard.page(PageOptions)->findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 4);
    EXPECT_FALSE(boxes[0]->isEnabled());
    wizard.next();
    EXPECT_EQ(wizard.currentId(), PageNotImplemented);
    wizard.back();
    EXPECT_EQ(wizard.currentId(), PageOptions);
    // Choosing the 6K writes it at once and enables the axes.
    wizard.page(PageOptions)->findChildren<QRadioButton*>()[0]->setChecked(true);
    std::string type;
    vmc::ReadRegistryString("InterfaceType", type, HKEY_LOCAL_MACHINE, ConfigurationKey);
    EXPECT_EQ(type, "6K4");
    EXPECT_TRUE(boxes[0]->isEnabled());
    boxes[3]->setChecked(true);
    std::string axis;
    vmc::ReadRegistryString("AxisR", axis, HKEY_LOCAL_MACHINE, ConfigurationKey);
    EXPECT_EQ(axis, "1");
    m_ui->push(ui::Answer::No);
    wizard.reject(); // Abort, then No
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(m_ui->questions().at(0).text,
              "Aborting will not roll back any changes. Are you sure you want to abort?");
}

TEST_F(FormTest, FinishStartsTheAcquisitionProgramOnlyWhenAskedTo) {
    testsupport::TempDir programs;
    setenv("ProgramFiles", programs.path().c_str(), 1);
    {
        frmMotorSetup wizard;
        wizard.show();
        wizard.next();
        ASSERT_EQ(wizard.currentId(), PageNotImplemented);
        wizard.accept(); // Finish
        EXPECT_FALSE(wizard.isVisible());
        EXPECT_TRUE(m_ui->questions().empty()) << "nothing is started";
    }
    frmMotorSetup wizard;
    wizard.show();
    for (QCheckBox* box : wizard.page(PageTarnix)->findChildren<QCheckBox*>())
        box->setChecked(true); // "Start VEZO data acquisition program", ticked earlier
    wizard.next();
    m_ui->push(ui::Answer::No); // not looked for by hand
    wizard.accept();
    const auto questions = m_ui->questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].text, "Unable to find the Vezo data acquisition program (" +
                                     (programs.path() / "Tarnix" / "Tarnix.exe").string() +
                                     "). Would you like to try to find this file yourself?");
    EXPECT_TRUE(questions[1].text.starts_with("An error occurred while launching the VEZO "
                                              "executable ("));
    unsetenv("ProgramFiles");
}

TEST_F(FormTest, TheAddressPageTalksToTheControllerOnTheChosenPort) {
    sim6k::SimProcess sim;
    vmc::WriteRegistryString("InterfaceType", "6K4", HKEY_LOCAL_MACHINE, ConfigurationKey);
    vmc::WriteRegistryString("IpAddress", "127.0.0.1");
    vmc::WriteRegistryString("SerialPortCOM1", sim.serialDevice());
    frmMotorSetup wizard;
    wizard.show();
    wizard.next();
    EXPECT_EQ(wizard.currentId(), PageStart);
    wizard.next();
    ASSERT_EQ(wizard.currentId(), PageAddresses);
    EXPECT_EQ(wizard.addressField(0)->text(), "127.0.0.1");
    EXPECT_EQ(wizard.addressField(1)->text(), "127.0.0.1");
    EXPECT_EQ(wizard.addressField(3)->text(), "00-90-55-00-1a-2b");
    EXPECT_EQ(wizard.addressMessages()->toPlainText(),
              "Corrected 6K's hardware address in registry to 00-90-55-00-1a-2b");
    wizard.next();
    ASSERT_EQ(wizard.currentId(), PageIpTest);
    wizard.page(PageIpTest)->findChild<QPushButton*>()->click();
    EXPECT_EQ(wizard.testResults()->toPlainText(), "Ping test successful");
}

} // namespace
