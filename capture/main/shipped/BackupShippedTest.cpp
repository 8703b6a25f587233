// File > Backup Database end to end: the launcher's sequence (MirlStartCapture's) runs the
// program of its folder, here a child process that opens MirlCapture's window on the project,
// chooses Backup Database, answers the shut-down questions and the backup form, and ends with the
// window; the launcher then copies the project database to the target the form named. The copy
// is opened and its recipe read back; a form left with Cancel ends the program without a request.
#include "capture/main/shipped/ShippedCapture.h"
#include "common/UserDataFolder.h"
#include "launcher/Launcher.h"
#include "launcher/PendingRequests.h"

#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <fstream>

namespace shippedcapture {
namespace {

constexpr const char* FolderVariable = "MIRLCAPTURE_BACKUP_CHILD_PROGRAM";
constexpr const char* ProjectVariable = "MIRLCAPTURE_BACKUP_CHILD_PROJECT";
constexpr const char* TargetVariable = "MIRLCAPTURE_BACKUP_CHILD_TARGET"; // empty: Cancel

// The child's part: the window, Backup Database, the answers; returns when the window is gone.
TEST(BackupChild, RequestsTheBackupThroughTheWindow) {
    const char* folder = std::getenv(FolderVariable);
    const char* project = std::getenv(ProjectVariable);
    const char* target = std::getenv(TargetVariable);
    if (!folder || !project || !target)
        GTEST_SKIP() << "the backup test's child process";
    inChildWindow(folder, project, [&](TestWindow& window) {
        const auto boxes = std::make_shared<ui::ScriptedMessageService>();
        ui::ScopedService scope{boxes};
        boxes->push(ui::Answer::Ok);  // close the database in all applications
        boxes->push(ui::Answer::Yes); // shut down now
        const std::string destination = target;
        if (!destination.empty())
            boxes->push(ui::Answer::Yes); // "Using this function will close the current session."
        bool formShown = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal->objectName() != "frmBackup" || formShown)
                return;
            formShown = true;
            if (destination.empty()) {
                formstest::child<QPushButton>(*modal, "CancelBtn").click();
                return;
            }
            formstest::child<QLineEdit>(*modal, "Backuptxt")
                .setText(QString::fromStdString(destination));
            formstest::child<QPushButton>(*modal, "UpdateBtn").click();
        });
        answer.start(5);
        window.model().toolCommand("mnuBackup");
        EXPECT_TRUE(formShown) << "the backup form is shown";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (window.isVisible() && std::chrono::steady_clock::now() < deadline)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_FALSE(window.isVisible()) << "the window closes after the form";
        for (const auto& q : boxes->unscripted())
            ADD_FAILURE() << "unexpected box: " << q.text;
    });
}

class BackupShippedTest : public ShippedCapture {
protected:
    // The launcher's folder is the program folder; its MirlCapture is this test's child.
    int runLauncher(const std::string& target) {
        const fs::path program = m_shipped.programFolder() / "MirlCapture";
        {
            std::ofstream script(program);
            script << "#!/bin/sh\nexec '" << testsupport::testExecutable().string()
                   << "' --gtest_filter=BackupChild.* > '" << program.string() << ".out' 2>&1\n";
        }
        fs::permissions(program, fs::perms::owner_all);
        ::setenv(FolderVariable, m_shipped.programFolder().c_str(), 1);
        ::setenv(ProjectVariable, m_projectPath.c_str(), 1);
        ::setenv(TargetVariable, target.c_str(), 1);
        launcher::LauncherSpec spec;
        spec.launcherName = "MirlStartCapture";
        spec.targetName = "MirlCapture";
        spec.folder = m_shipped.programFolder();
        spec.arguments = {m_projectPath.string()};
        spec.programDatabase =
            common::UserProgramDatabase(m_shipped.programFolder(), "programdb.mdb");
        spec.writeEventLog = [this](const std::string& entry) { m_log.push_back(entry); };
        const int code = launcher::RunLauncher(spec);
        for (const char* name : {FolderVariable, ProjectVariable, TargetVariable})
            ::unsetenv(name);
        std::ifstream out(program.string() + ".out");
        m_childOutput.assign(std::istreambuf_iterator<char>(out), {});
        return code;
    }
    std::string request(const char* name) {
        return GlobalDeclares::GetRegSetting(GlobalDeclares::ConfigurationKey, name, "<none>");
    }

    std::vector<std::string> m_log;
    std::string m_childOutput;
};

TEST_F(BackupShippedTest, TheBackupFormsRequestIsCarriedOutByTheLauncherAfterTheProgramEnds) {
    const fs::path target = m_shipped.scratch() / "Copy of Lab.mdb";
    m_boxes->push(ui::Answer::Ok); // the launcher's report
    EXPECT_EQ(runLauncher(target.string()), 0);
    EXPECT_NE(m_childOutput.find("[  PASSED  ] 1 test"), std::string::npos) << m_childOutput;
    ASSERT_FALSE(m_boxes->questions().empty());
    EXPECT_EQ(m_boxes->questions().back().text, launcher::BackedUp);
    ASSERT_TRUE(fs::exists(target)) << "the launcher copied the project database";
    auto copy = dao::DBEngine::instance().OpenDatabase(target.string(), false, true);
    auto recipes = copy->OpenRecordset(
        "SELECT Count(*) FROM tblExperiment WHERE [experiment name] = 'Gold tour'",
        dao::dbOpenSnapshot);
    EXPECT_EQ(recipes->Fields()(0)->Value().toLong(), 1) << "the copy holds the project's recipe";
    copy->Close();
    EXPECT_EQ(request("Backup"), "<none>") << "the request is gone once carried out";
}

TEST_F(BackupShippedTest, AFormLeftWithCancelEndsTheProgramWithoutARequest) {
    EXPECT_EQ(runLauncher(""), 0);
    EXPECT_NE(m_childOutput.find("[  PASSED  ] 1 test"), std::string::npos) << m_childOutput;
    EXPECT_EQ(request("Backup"), "<none>");
    EXPECT_EQ(request("BackupDest"), "<none>");
    EXPECT_TRUE(m_boxes->questions().empty()) << "the launcher has nothing to tell";
}

} // namespace
} // namespace shippedcapture
