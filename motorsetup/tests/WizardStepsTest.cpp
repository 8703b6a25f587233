#include "motorsetup/WizardSteps.h"

#include "MotorControlIP/CompumotorRegistry.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace motorsetup;

std::string value(const char* name, const char* key = ConfigurationKey) {
    std::string text;
    vmc::ReadRegistryString(name, text, HKEY_LOCAL_MACHINE, key);
    return text;
}

// A program that notes its start in `marker` and ends.
void writeProgram(const fs::path& path, const fs::path& marker) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\necho started >> '" << marker.string() << "'\n";
    fs::permissions(path, fs::perms::owner_all);
}

TEST(WizardStepsTest, TheOptionsPageWritesWhatIsMissing) {
    testsupport::ScopedRegistry registry;
    OptionsPage page = EnterOptionsPage();
    EXPECT_EQ(value("InterfaceType"), "None");
    EXPECT_EQ(page.radioItem, 2);
    EXPECT_FALSE(page.axesEnabled);
    EXPECT_EQ(NextFromOptions(), PageNotImplemented);

    vmc::WriteRegistryString("InterfaceType", "gpib", HKEY_LOCAL_MACHINE, ConfigurationKey);
    EXPECT_EQ(EnterOptionsPage().radioItem, 1);
    EXPECT_EQ(NextFromOptions(), PageNotImplemented);

    WriteInterfaceType(2);
    EXPECT_EQ(value("InterfaceType"), "6K4");
    WriteAxisEnabled(0, true);
    WriteAxisEnabled(2, true);
    WriteAxisEnabled(3, false);
    page = EnterOptionsPage(); // AxisY missing: all four are written
    EXPECT_TRUE(page.axesEnabled);
    EXPECT_EQ(page.axes, (std::array<bool, 4>{true, false, true, false}));
    EXPECT_EQ(value("AxisY"), "0");
    EXPECT_EQ(value("AxisX"), "1");
    EXPECT_EQ(NextFromOptions(), PageStart);
    WriteInterfaceType(7); // writes nothing
    EXPECT_EQ(value("InterfaceType"), "6K4");
}

TEST(WizardStepsTest, DesktopEntriesQuoteThePath) {
    EXPECT_EQ(DesktopExecQuote("/opt/CH Products/CMStart.exe"), "\"/opt/CH Products/CMStart.exe\"");
    EXPECT_EQ(DesktopExecQuote("/a\"b$c`d\\e%f"), "\"/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f\"");
}

class ProgramStepsTest : public ::testing::Test {
protected:
    ProgramStepsTest() {
        setenv("ProgramFiles", (m_dir / "programs").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        fs::create_directories(m_dir / "config" / "autostart");
    }
    ~ProgramStepsTest() override {
        unsetenv("ProgramFiles");
        unsetenv("XDG_CONFIG_HOME");
    }
    int starts() const {
        std::ifstream in(m_dir / "marker");
        int count = 0;
        for (std::string line; std::getline(in, line);)
            ++count;
        return count;
    }
    testsupport::TempDir m_dir;
    testsupport::ScopedRegistry m_registry;
    std::shared_ptr<ui::ScriptedMessageService> m_ui =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_service{m_ui};
};

TEST_F(ProgramStepsTest, TheMapperRunsToItsEndAndItsLoaderStartsAtLogOn) {
    const fs::path folder = m_dir / "programs" / "CH Products" / "OEM Mapper";
    writeProgram(folder / "CHMapper.exe", m_dir / "marker");
    writeProgram(folder / "CMStart.exe", m_dir / "marker");
    ProgramSteps steps;
    steps.MappingStep(false);
    EXPECT_EQ(starts(), 1) << "the mapper has ended when the step returns";
    std::ifstream entry(m_dir / "config" / "autostart" / "veltro-ch-product-remapper.desktop");
    std::string text((std::istreambuf_iterator<char>(entry)), {});
    EXPECT_NE(text.find("Exec=\"" + (folder / "CMStart.exe").string() + "\""), std::string::npos)
        << text;
    EXPECT_TRUE(m_ui->questions().empty());
}

TEST_F(ProgramStepsTest, AMissingProgramIsOfferedToBeFoundByHand) {
    const fs::path joystick = m_dir / "elsewhere" / "MirlJoystick";
    writeProgram(joystick, m_dir / "marker");
    m_ui->push(ui::Answer::Yes);
    m_ui->pushFile(joystick.string());
    ProgramSteps steps;
    steps.JoystickStep();
    ASSERT_EQ(m_ui->questions().size(), 1u);
    EXPECT_EQ(m_ui->questions()[0].text, "Unable to find the joystick executable (?). Would you "
                                         "like to try to find this file yourself?");
    EXPECT_EQ(m_ui->fileQuestions()[0].caption, "Find joystic executable");
    EXPECT_EQ(value("Executable", WizardJoystickKey), joystick.string());
    EXPECT_TRUE(fs::exists(m_dir / "config" / "autostart" / "veltro-joystick-control.desktop"));
    for (int i = 0; i < 500 && starts() == 0; ++i) // the wizard does not wait for it
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(starts(), 1);

    m_ui->push(ui::Answer::No); // the acquisition program is not there either
    steps.StartAcquisitionProgram();
    const auto questions = m_ui->questions();
    ASSERT_GE(questions.size(), 3u);
    EXPECT_EQ(questions[questions.size() - 2].caption, "Run Vezo program");
    EXPECT_NE(m_ui->questions().back().text.find("An error occurred while launching"),
              std::string::npos);
}

} // namespace
