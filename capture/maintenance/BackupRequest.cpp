/*
 * Asks the user to confirm a backup, refuses targets that cannot be used, and leaves the source
 * and target paths in the registry. BackupNow runs its checks from the general to the particular:
 * consent to end the session, then a target that is the project itself, then one that cannot be
 * tested, then overwriting. A refusal at any of them returns before the registry is touched.
 */
#include "capture/maintenance/BackupRequest.h"

#include "analysis/dialogs/BackupRequest.h"
#include "capture/globals/GlobalDeclares.h"
#include "platform/ui/MessageBox.h"

#include <filesystem>
#include <system_error>

namespace capture::maintenance {

namespace fs = std::filesystem;

namespace {

bool confirmed(const std::string& question) {
    return MessageBox(question, "", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

} // namespace

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    // Identity on disk finds one file behind two spellings or links, which a comparison of the
    // texts would miss.
    if (fs::exists(a, error) && fs::exists(b, error))
        return fs::equivalent(a, b, error);
    // A file not yet there has no identity, so the paths are compared as text: "C:/data/../b.mdb"
    // and "C:/b.mdb" come out equal.
    const fs::path first = fs::absolute(a, error).lexically_normal();
    const fs::path second = fs::absolute(b, error).lexically_normal();
    return first == second;
}

bool BackupNow(const std::string& currentProject, const std::string& destination) {
    if (!confirmed("Using this function will close the current session.  Proceed?"))
        return false;
    if (SameFile(destination, currentProject)) {
        MsgBox("You may not use the same name as the current database.  Action aborted.");
        return false;
    }
    std::error_code error;
    const bool exists = fs::exists(destination, error);
    if (error) {
        MsgBox("The backup target " + destination + " could not be tested.  The error was '" +
               error.message() + "'.");
        return false;
    }
    // The second question is put only for an existing target.
    if (exists && !confirmed("The target file name already exist.  Do you want to over write it?"))
        return false;
    // The launcher replaces the target with its copy; nothing is deleted before the copy exists.
    // Failures of the registry are ignored: the program ends all the same.
    try {
        GlobalDeclares::SetRegSetting(analysis::RequestKey, analysis::BackupValue, currentProject);
        GlobalDeclares::SetRegSetting(analysis::RequestKey, analysis::BackupDestValue, destination);
    } catch (const std::exception&) { // the request is then missing
    }
    return true;
}

} // namespace capture::maintenance
