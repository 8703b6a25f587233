#include "analysis/dialogs/BackupCommands.h"

#include "analysis/dialogs/BackupRequest.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/MessageBox.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace analysis {

namespace {

const char* const noDatabaseOpen =
    "You must have a database open before using this function.  Action Aborted!";

bool confirmed(const std::string& question) {
    return MessageBox(question, "", MB_YESNO) == IDYES;
}

} // namespace

bool CompactCommand(const std::string& currentProject) {
    if (currentProject.empty()) {
        MsgBox(noDatabaseOpen);
        return false;
    }
    if (!confirmed("This function will shut down your application.  The database will be "
                   "compacted when you open it again.  Do you want to continue?"))
        return false;
    RecordCompactRequest(currentProject);
    return true;
}

bool BackupCommand(const std::string& currentProject, const std::function<void()>& showBackupForm) {
    MsgBox(
        "To use the backup utility the Analysis Application must be opened directly and not from "
        "the Capture Application.  If opened from Capture, close Analysis and re-open from the "
        "Start menu.");
    if (currentProject.empty()) {
        MsgBox(noDatabaseOpen);
        return false;
    }
    if (MessageBox("You need to close all other application that have" + currentProject +
                       ", database open.  If all other Databases are closed select [OK].  If you "
                       "wish to abort and close the Database in other applications select "
                       "[Cancel]",
                   "", MB_OKCANCEL) != IDOK)
        return false;
    if (!confirmed("This application will now shut down.  The database will be backed-up during "
                   "the shut down.  Do you want to continue?"))
        return false;
    showBackupForm();
    return true;
}

TBackupFormRules::TBackupFormRules(std::string currentProject)
    : m_project(std::move(currentProject)) {}

std::optional<std::string> TBackupFormRules::Load() const {
    if (m_project.empty()) {
        MsgBox("You must open a project before backing it up.");
        return std::nullopt;
    }
    return ProposedBackupPath(m_project);
}

std::optional<std::string> TBackupFormRules::Browse() const {
    ui::CommonDialog cd1;
    cd1.FileName = "*.mdb";
    if (!cd1.ShowOpen())
        return std::nullopt;
    return cd1.FileName;
}

bool TBackupFormRules::BackupNow(const std::string& destination) const {
    if (!confirmed("Using this function will close the current session.  Proceed?"))
        return false;
    if (destination == m_project) {
        MsgBox("You may not use the same name as the current database.  Action aborted.");
        return false;
    }
    if (!mayReplace(destination))
        return false;
    RecordBackupRequest(m_project, destination);
    return true;
}

bool TBackupFormRules::mayReplace(const std::string& destination) const {
    std::error_code error;
    const auto status = std::filesystem::status(destination, error);
    if (!std::filesystem::exists(status) || std::filesystem::is_directory(status))
        return true;
    if (!confirmed("The target file name already exist.  Do you want to over write it?"))
        return false;
    if (!std::filesystem::remove(destination, error) && error) {
        MsgBox(error.message());
        return false;
    }
    return true;
}

} // namespace analysis
