/*
 * Points the database engine at the workgroup file, makes a workspace with the stored account and
 * opens the user's program database; the first step that fails ends the sequence with a message
 * and null.
 */
#include "analysis/main/AdminWorkspace.h"

#include "analysis/main/OmniraMessages.h"
#include "common/UserDataFolder.h"
#include "platform/dao/DBEngine.h"
#include "serialize/store/WorkgroupSettings.h"

std::shared_ptr<dao::Workspace> AdminWorkspace::Open(const std::filesystem::path& programFolder,
                                                     std::shared_ptr<dao::Database>& database) {
    auto& engine = dao::DBEngine::instance();
    std::shared_ptr<dao::Workspace> workspace;
    try {
        // The engine checks accounts against its system database, so the workgroup file must be
        // set before CreateWorkspace logs on.
        engine.SetSystemDB((programFolder / WorkgroupFileName).string());
        const WorkgroupSettings account = WorkgroupSettings::read();
        workspace = engine.CreateWorkspace("", account.accountName(), account.password());
    } catch (const std::exception& e) {
        omnira::showMessage("Could not create the administrative workspace.  The error was '" +
                            omnira::errorText(e) + "'.  Application aborting.");
        return nullptr;
    }
    try {
        database = engine.OpenDatabase(
            common::UserProgramDatabase(programFolder, ProgramDatabaseName).string());
    } catch (const std::exception&) {
        omnira::showMessage("Could not open the administrative database.  Application aborting.");
        // The workspace made above is given up here, and database keeps the value the caller
        // passed in.
        return nullptr;
    }
    return workspace;
}
