// The open project database of the capture program (CurrentProjectPath, ProjectFolder,
// ProjectDb) and its opening: the schema upgrade, a compaction while no one holds the file, the
// open through the administrative workspace, the mark of a project database (tblDBDesc), the
// most-recent list of the program database, and what follows the project (recipe object,
// document control, caption, through ProjectWindowHost). An opening either completes or leaves
// the previous project fully in force. The compaction writes a new file beside the database and
// renames it into place only once it is complete. Values reach SQL only as bound parameters.
// One object per main window, on the user-interface thread.
#pragma once

#include "capture/project/ProjectHost.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dao {
class Database;
}

namespace capture::project {

inline constexpr const char* CaptionBase = "Vezo Capture";

class ProjectDatabase {
public:
    // programDb: the program database with the most-recent list; programFolder: where the
    // workgroup file and the template live.
    ProjectDatabase(ProjectWindowHost& host, std::shared_ptr<dao::Database> programDb,
                    std::filesystem::path programFolder);
    ProjectDatabase(const ProjectDatabase&) = delete;
    ProjectDatabase& operator=(const ProjectDatabase&) = delete;
    ~ProjectDatabase();

    // MoldedMain.LoadProject: opens the project database at path and makes it the current one.
    // A failure shows "Failure to load the project. The error was: " and the error's text, and
    // everything stays as it was; true when the project is open.
    bool LoadProject(const std::string& path);

    // MoldedMain.CurrentProject: the path of the open project database, "" when none is open.
    const std::string& CurrentProject() const { return m_path; }
    const std::string& ProjectFolder() const { return m_folder; }
    const std::shared_ptr<dao::Database>& ProjectDb() const { return m_db; }
    bool IsOpen() const { return m_db != nullptr; }
    const std::shared_ptr<dao::Database>& ProgramDb() const { return m_programDb; }
    const std::filesystem::path& ProgramFolder() const { return m_programFolder; }

    // Compacts the database file at path: into a new file beside it, then renamed over it. False,
    // the file untouched and no temporary file left, when the file is held open anywhere or any
    // step fails.
    static bool CompactInPlace(const std::string& path);
    // A path in the folder of path whose file does not exist yet.
    static std::string TempNameBeside(const std::string& path);
    // Puts the complete file temp in the place of path by a rename (same folder); nothing when
    // temp does not exist. Raises when the rename fails, temp then left where it is.
    static void ReplaceFromTemp(const std::string& path, const std::string& temp);

    // The most-recent list, newest first (qryMostRecent).
    std::vector<RecentProject> RecentProjects() const;
    // The path of the entry numbered id; none when no entry has that number.
    std::optional<std::string> RecentProjectPath(int32_t id) const;
    // MoldedMain.RefreshRecentMenu: trims the list to its five newest entries and gives them to
    // the host's File menu; an empty list changes nothing. Errors reach the caller.
    void RefreshRecentMenu();

    // MoldedMain.DeleteSavedExperiment: deletes the saved recipe copy of that project and
    // experiment (with its lines) from the open project database. Errors reach the caller.
    void DeleteSavedExperiment(const std::string& project, const std::string& experiment);
    // Deletes the rows of RawDataSets and then of DataSets that are marked obsolete, when a
    // project database is open. Errors reach the caller.
    void CleanObsoleteRows();
    // Forgets the open project: the recipe object and the document control let it go, the
    // database is closed and the paths become empty; the caption is left to the caller.
    void Close();
    // MoldedMain.SaveProject: does nothing.
    void SaveProject() {}

private:
    void addRecent(const std::string& path);

    ProjectWindowHost& m_host;
    std::shared_ptr<dao::Database> m_programDb;
    std::filesystem::path m_programFolder;
    std::string m_path;
    std::string m_folder;
    std::shared_ptr<dao::Database> m_db;
};

} // namespace capture::project
