#include "capture/project/ProjectCommands.h"

#include "capture/globals/GlobalDeclares.h"
#include "capture/globals/GlobalModule.h"
#include "capture/maintenance/DBUpdate.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/dao/Dao.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Error.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace capture::project {

namespace fs = std::filesystem;

namespace {

const char* const openRefusedForTable =
    "You must close the Position Table before opening a new database.";
const char* const openRefusedForRun =
    "The running scans must complete or be aborted before opening a new database.";
const char* const noDatabase =
    "You must have a database open before using this function.  Action Aborted!";
constexpr unsigned dialogFlags = ui::cdlOFNShareAware | ui::cdlOFNPathMustExist; // 0x4800
const char* const pattern = "*.mdb";

bool endsWithNoCase(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           com::equalsNoCase(text.substr(text.size() - tail.size()), tail);
}

// A file name that is a dialog's pattern rather than a name.
bool isPattern(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

// A complete copy of the template at path, which must not exist: the copy is made beside it and
// linked into place only when whole, so that a failure leaves no file at path.
void copyTemplate(const fs::path& templatePath, const std::string& path) {
    const std::string temp = ProjectDatabase::TempNameBeside(path);
    try {
        dao::DBEngine::instance().CompactDatabase(templatePath.string(), temp);
        if (::link(temp.c_str(), path.c_str()) != 0) {
            const int code = errno;
            std::error_code ec;
            if (code == EEXIST || fs::exists(path, ec))
                throw vb::Error(58, "File already exists");
            if (code != EPERM && code != EOPNOTSUPP)
                throw vb::Error(75, "Path/File access error: " + path + " (" +
                                        std::system_category().message(code) + ")");
            fs::rename(temp, path); // a file system without links
            return;
        }
    } catch (...) {
        std::error_code ec;
        fs::remove(temp, ec);
        throw;
    }
    std::error_code ec;
    fs::remove(temp, ec);
}

} // namespace

ProjectCommands::ProjectCommands(ProjectWindowHost& host, ProjectDatabase& project,
                                 ProjectTree& tree)
    : m_host(host), m_project(project), m_tree(tree) {}

bool ProjectCommands::refusedForPositionTable(const char* text) const {
    if (!GlobalModule::IsFormLoaded(PositionTableForm))
        return false;
    MessageBox(text, "", MB_OK);
    return true;
}

bool ProjectCommands::refusedForRun() const {
    if (!m_host.RunActive())
        return false;
    MessageBox(openRefusedForRun, "", MB_OK);
    return true;
}

bool ProjectCommands::putWorkAway(bool whenRecipesOnly) {
    if (!m_host.SaveDirtyNormalRecipe())
        return false;
    if (!whenRecipesOnly || m_host.RecipeCount() > 0) {
        m_host.DiscardLocalRecipes();
        m_host.SaveDocumentInPlace();
        m_host.CloseDocument();
    }
    return true;
}

void ProjectCommands::Open() {
    if (refusedForPositionTable(openRefusedForTable) || refusedForRun() || !putWorkAway(true))
        return;
    m_host.StateInit();
    ui::CommonDialog dialog;
    dialog.Flags = dialogFlags;
    dialog.FileName = pattern;
    if (dialog.ShowOpen() && !dialog.FileName.empty() && !isPattern(dialog.FileName))
        m_project.LoadProject(dialog.FileName);
    m_tree.ChooseView(TreeKind::Recipe);
    m_tree.FillList();
    m_host.FocusTree();
    m_project.RefreshRecentMenu();
}

void ProjectCommands::OpenRecent(int32_t id) {
    if (refusedForRun() || !putWorkAway(false))
        return;
    if (const auto path = m_project.RecentProjectPath(id))
        m_project.LoadProject(*path);
    m_tree.FillList();
    m_host.FocusTree();
    m_project.RefreshRecentMenu();
}

void ProjectCommands::Close() {
    if (refusedForPositionTable("You must close the Position Table before closing the database."))
        return;
    if (m_host.RunActive()) {
        MessageBox("The running scans must complete or be aborted before closing the database.", "",
                   MB_OK);
        return;
    }
    if (m_project.CurrentProject().empty()) {
        MessageBox(noDatabase, "", MB_OK);
        return;
    }
    if (MessageBox("You are about to close the current Database, " + m_project.CurrentProject() +
                       ".  If you wish to closed the data base select [OK].  If you wish to "
                       "continue with the current Database select [Cancel]",
                   "", MB_OKCANCEL) != IDOK)
        return;
    if (!putWorkAway(true))
        return;
    m_project.CleanObsoleteRows();
    m_project.Close();
    m_tree.ClearProjectView();
    // The recipe editor and its run buttons go back to the engine's start state: nothing is left
    // to run over the emptied grid.
    m_host.StateInit();
}

void ProjectCommands::NewDatabase() {
    if (refusedForPositionTable(openRefusedForTable) || refusedForRun())
        return;
    ui::CommonDialog dialog;
    dialog.Flags = dialogFlags;
    dialog.FileName = pattern;
    dialog.Filter = std::string(pattern) + "|" + pattern;
    dialog.FilterIndex = 1;
    if (!dialog.ShowSave())
        return; // left with Cancel: nothing is made
    std::string name = dialog.FileName;
    if (name.empty() || isPattern(fs::path(name).filename().string())) {
        MessageBox("You must enter a database name for this function to work.  Action aborted!", "",
                   MB_OK);
        return;
    }
    if (!endsWithNoCase(name, ".mdb"))
        name += ".mdb";
    std::error_code ec;
    if (fs::exists(name, ec)) {
        MessageBox("File already exist.  Please choose a new name.", "", MB_OK);
        return;
    }
    if (!putWorkAway(false))
        return;
    copyTemplate(m_project.ProgramFolder() / DBUpdate::TemplateDatabaseName, name);
    m_project.LoadProject(name);
    m_tree.ChooseView(TreeKind::Experiment);
    m_tree.FillList();
    m_project.RefreshRecentMenu();
    // The recipes were put away: the editor goes back to the engine's start state.
    m_host.StateInit();
}

bool ProjectCommands::askShutDown(const char* what) {
    if (MessageBox("You need to close the Database, " + m_project.CurrentProject() +
                       ", in all applications that have it open at this time.  If the Database is "
                       "closed select [OK].  If you wish to abort and close the Database in "
                       "other applications select [Cancel]",
                   "", MB_OKCANCEL) != IDOK)
        return false;
    const bool yes = MessageBox(std::string("This application will now shut down.  The database "
                                            "will be ") +
                                    what + " during the shut down.  Do you want to continue?",
                                "", MB_YESNO) == IDYES;
    m_project.CleanObsoleteRows();
    return yes;
}

void ProjectCommands::RequestCompaction() {
    if (refusedForPositionTable("You must close the Position Table before Compacting database."))
        return;
    if (m_project.CurrentProject().empty()) {
        MessageBox(noDatabase, "", MB_OK);
        return;
    }
    if (!askShutDown("compacted"))
        return;
    GlobalDeclares::SetRegSetting(GlobalDeclares::ConfigurationKey, "Compact",
                                  m_project.CurrentProject());
    m_host.CloseMainWindow();
}

void ProjectCommands::RequestBackup() {
    if (refusedForPositionTable("You must close the Position Table before Backing up database."))
        return;
    if (m_project.CurrentProject().empty()) {
        MessageBox(noDatabase, "", MB_OK);
        return;
    }
    if (!askShutDown("backed-up"))
        return;
    m_host.ShowBackupForm(m_project.CurrentProject());
    m_host.CloseMainWindow();
}

} // namespace capture::project
