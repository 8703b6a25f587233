#include "Viewer/store/AdministrativeWorkspace.h"

#include "common/UserDataFolder.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ModuleFile.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Error.h"
#include "serialize/store/WorkgroupSettings.h"

#include <exception>
#include <filesystem>
#include <optional>

namespace viewer {

namespace {

namespace fs = std::filesystem;

const std::string separator(1, fs::path::preferred_separator);
constexpr std::size_t subFolderLength = 7; // separator and six-letter folder name

std::string& programFolder() {
    static std::string folder;
    return folder;
}

} // namespace

std::string ErrorDescription(const std::exception& e) {
    if (const auto* error = dynamic_cast<const vb::Error*>(&e))
        return error->description();
    return e.what();
}

std::string AppDir() {
    return programFolder();
}

void SetAppDir(std::string folder) {
    programFolder() = std::move(folder);
}

std::string LibraryFolder() {
    const fs::path library = com::moduleFileOf(reinterpret_cast<const void*>(&LibraryFolder));
    return library.empty() ? std::string() : library.parent_path().string();
}

std::string ProgramFolderOf(const std::string& libraryFolder) {
    std::error_code ignored;
    if (!libraryFolder.empty() &&
        fs::exists(fs::path(libraryFolder) / ProgramDatabaseName, ignored))
        return libraryFolder;
    if (libraryFolder.size() < subFolderLength)
        throw vb::Error(vb::errInvalidProcedureCall);
    return libraryFolder.substr(0, libraryFolder.size() - subFolderLength);
}

void UnloadAllForms(const AdministrativeContext& context) {
    if (!context.unloadAllForms)
        return;
    try {
        context.unloadAllForms();
    } catch (...) {
        // Unloading goes on whatever a form does.
    }
}

std::shared_ptr<dao::Workspace> OpenAdministrativeDatabase(std::shared_ptr<dao::Database>& database,
                                                           const AdministrativeContext& context) {
    auto& engine = dao::DBEngine::instance();
    std::optional<std::string> pending;
    const auto attempt = [&pending](const auto& step) {
        try {
            step();
        } catch (const std::exception& e) {
            if (!pending) // the first failure is the one reported
                pending = ErrorDescription(e);
        }
    };

    std::string folder = context.libraryFolder;
    attempt([&] { folder = ProgramFolderOf(context.libraryFolder); });
    attempt([&] { engine.SetSystemDB(folder + separator + WorkgroupFileName); });
    SetAppDir(folder);
    std::shared_ptr<dao::Workspace> workspace;
    attempt([&] {
        const WorkgroupSettings account = WorkgroupSettings::read();
        workspace = engine.CreateWorkspace(AdministrativeWorkspaceName, account.accountName(),
                                           account.password());
    });
    if (pending) {
        MsgBox("Could not create the administrative workspace.  The error was '" + *pending +
               "'.  Application aborting.");
        UnloadAllForms(context);
        pending.reset();
    }

    attempt([&] {
        database =
            engine.OpenDatabase(common::UserProgramDatabase(folder, ProgramDatabaseName).string());
    });
    if (pending) {
        MsgBox("Could not open the administrative database.  Application aborting.");
        UnloadAllForms(context);
    }
    return workspace;
}

} // namespace viewer
