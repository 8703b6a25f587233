#include "capture/project/ProjectDatabase.h"

#include "capture/maintenance/DBUpdate.h"
#include "capture/maintenance/PrivateWorkspace.h"
#include "capture/project/ProjectSql.h"
#include "capture/schema/CaptureLayout.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MousePointer.h"
#include "platform/vb/Error.h"

#include <fcntl.h>
#include <random>
#include <system_error>
#include <unistd.h>

namespace capture::project {

namespace fs = std::filesystem;

namespace {

constexpr const char* loadFailure = "Failure to load the project. The error was: ";

std::string folderOf(const std::string& path) {
    return fs::absolute(fs::path(path)).parent_path().string();
}

// Whether SQLite's side files of a database are there: some connection has it open (or one
// ended without closing it, whose journal the next opening recovers).
bool sideFilesPresent(const std::string& path) {
    std::error_code ec;
    return fs::exists(path + "-wal", ec) || fs::exists(path + "-shm", ec) ||
           fs::exists(path + "-journal", ec);
}

void removeWithSideFiles(const std::string& path) noexcept {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        fs::remove(path + suffix, ec);
}

// Flushes a file or folder to the disk; a failure raises.
void flush(const fs::path& path, bool folder) {
    const int fd = ::open(path.c_str(), folder ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "open " + path.string());
    const int rc = ::fsync(fd);
    const int code = errno;
    ::close(fd);
    if (rc != 0)
        throw std::system_error(code, std::generic_category(), "fsync " + path.string());
}

std::string messageOf(const std::exception& e) {
    if (const auto* v = dynamic_cast<const vb::Error*>(&e); v && !v->description().empty())
        return v->description();
    return e.what();
}

} // namespace

ProjectDatabase::ProjectDatabase(ProjectWindowHost& host, std::shared_ptr<dao::Database> programDb,
                                 fs::path programFolder)
    : m_host(host), m_programDb(std::move(programDb)), m_programFolder(std::move(programFolder)) {}

ProjectDatabase::~ProjectDatabase() = default;

bool ProjectDatabase::LoadProject(const std::string& path) {
    try {
        const ui::WaitCursor busy;
        // The upgrade and the compaction report nothing: a file they cannot change is opened
        // as it is.
        DBUpdate::UpgradeProjectDatabase(path, m_programFolder);
        CompactInPlace(path);
        auto db = PrivateWorkspace(m_programFolder)->OpenDatabase(path);
        // A file without the mark is no project database: the engine's own refusal.
        db->OpenRecordset(schema::DbDescTable, dao::dbOpenTable)->Close();

        // From here everything is done together or not at all.
        const std::shared_ptr<dao::Database> previousDb = m_db;
        const std::string previousPath = m_path;
        const auto commit = [&] {
            addRecent(path);
            try {
                m_host.SetRecipeDatabase(db);
                m_host.SetDocumentDataDir(path);
                m_host.SetCaption(std::string(CaptionBase) + " (" + path + ")");
            } catch (...) {
                m_host.SetRecipeDatabase(previousDb);
                m_host.SetDocumentDataDir(previousPath);
                m_host.SetCaption(previousPath.empty()
                                      ? std::string(CaptionBase)
                                      : std::string(CaptionBase) + " (" + previousPath + ")");
                throw;
            }
        };
        if (m_programDb)
            dao::inTransaction(*m_programDb, commit);
        else
            commit();
        m_db = std::move(db);
        m_path = path;
        m_folder = folderOf(path);
        return true;
    } catch (const std::exception& e) {
        MessageBox(loadFailure + messageOf(e), "", MB_OK);
        return false;
    }
}

bool ProjectDatabase::CompactInPlace(const std::string& path) {
    std::string temp;
    try {
        const ui::WaitCursor busy;
        // A database another connection holds is never replaced under it.
        if (sideFilesPresent(path))
            return false;
        temp = TempNameBeside(path);
        dao::DBEngine::instance().CompactDatabase(path, temp);
        flush(temp, false);
        if (sideFilesPresent(path)) // opened meanwhile: its work would be lost
            throw vb::Error(3051, "The database was opened during its compaction.");
        ReplaceFromTemp(path, temp);
        return true;
    } catch (const std::exception&) {
        if (!temp.empty())
            removeWithSideFiles(temp);
        return false;
    }
}

std::string ProjectDatabase::TempNameBeside(const std::string& path) {
    const fs::path folder = fs::absolute(fs::path(path)).parent_path();
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> digit(0, 15);
    for (;;) {
        std::string name = "rad";
        for (int i = 0; i < 5; ++i)
            name += "0123456789ABCDEF"[digit(random)];
        name += ".tmp";
        const fs::path candidate = folder / name;
        std::error_code ec;
        if (!fs::exists(candidate, ec) && !sideFilesPresent(candidate.string()))
            return candidate.string();
    }
}

void ProjectDatabase::ReplaceFromTemp(const std::string& path, const std::string& temp) {
    std::error_code ec;
    if (!fs::exists(temp, ec))
        return;
    fs::rename(temp, path); // one step: the old file or the new one, never a mix
    flush(fs::absolute(fs::path(path)).parent_path(), true);
}

std::vector<RecentProject> ProjectDatabase::RecentProjects() const {
    std::vector<RecentProject> entries;
    if (!m_programDb)
        return entries;
    // The list's reading and trimming queries are the program database's own, shared with the
    // analysis program.
    auto rs = m_programDb->QueryDefs()("qryMostRecent")->OpenRecordset(dao::dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext())
        entries.push_back({rs->Fields()("nbrsort")->Value().toLong(),
                           schema::TextOf(rs->Fields()("ProjectName")->Value())});
    return entries;
}

std::optional<std::string> ProjectDatabase::RecentProjectPath(int32_t id) const {
    for (const RecentProject& entry : RecentProjects())
        if (entry.id == id)
            return entry.path;
    return std::nullopt;
}

void ProjectDatabase::RefreshRecentMenu() {
    const std::vector<RecentProject> entries = RecentProjects();
    if (entries.empty())
        return;
    const auto clean = m_programDb->QueryDefs()("qryMostRecentClean");
    clean->Parameters()("oparm")->SetValue(com::Variant(LONG(entries.front().id - 4)));
    clean->Execute(dao::dbFailOnError);
    m_host.SetRecentProjects(RecentProjects());
}

void ProjectDatabase::addRecent(const std::string& path) {
    if (!m_programDb)
        return;
    auto rs = schema::OpenQuery(*m_programDb, "qrytblMostRecent");
    if (schema::HasRows(*rs)) {
        rs->MoveFirst();
        if (com::equalsNoCase(schema::TextOf(rs->Fields()("ProjectName")->Value()), path))
            return;
    }
    rs->AddNew();
    rs->Fields()("ProjectName")->SetValue(com::Variant(path));
    rs->Update();
}

void ProjectDatabase::DeleteSavedExperiment(const std::string& project,
                                            const std::string& experiment) {
    if (!m_db)
        throw vb::Error(vb::errObjectNotSet, "No project database is open.");
    const schema::QueryParameters names = {{"pparm", com::Variant(project)},
                                           {"eparm", com::Variant(experiment)}};
    dao::inTransaction(*m_db, [&] {
        schema::RunQuery(*m_db, "qryDelSavedExpListbyProject", names);
        schema::RunQuery(*m_db, "qryDelSavedExperimentbyProject", names);
    });
}

void ProjectDatabase::CleanObsoleteRows() {
    if (!m_db)
        return;
    dao::inTransaction(*m_db, [&] {
        Execute(*m_db, "DELETE FROM RawDataSets WHERE RawDataSets.obsolete = True;");
        Execute(*m_db, "DELETE FROM DataSets WHERE DataSets.obsolete = True;");
    });
}

void ProjectDatabase::Close() {
    m_host.SetRecipeDatabase(nullptr);
    m_host.SetDocumentDataDir({});
    if (m_db) {
        try {
            m_db->Close();
        } catch (const std::exception&) { // a connection that has gone is closed already
        }
    }
    m_db.reset();
    m_path.clear();
    m_folder.clear();
}

} // namespace capture::project
