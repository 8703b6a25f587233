// Opening a project database and the most-recent list the program database keeps.
#include "analysis/main/OmniraMessages.h"
#include "analysis/main/frmOmnira.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Collection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/Field.h"
#include "platform/dao/Parameter.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Transaction.h"
#include "platform/dao/Workspace.h"
#include "platform/ui/ToolBar.h"
#include "platform/vb/Error.h"
#include "serialize/schema/ProjectSchema.h"

#include <QWidget>
#include <filesystem>

namespace {

constexpr const char* MostRecentQuery = "qrymostrecent";
constexpr const char* MostRecentCleanQuery = "qryMostRecentClean";
constexpr const char* DatabasePrefix = "Database=";

bool sameText(const std::string& a, const std::string& b) {
    return com::equalsNoCase(a, b);
}

// Adds the path to the list unless it is there; the new row's number, 0 when none was added.
int32_t recordInMostRecent(dao::Recordset& list, const std::string& path) {
    if (ProjectInMostRecent(list, path))
        return 0;
    list.AddNew();
    list.Fields()("ProjectName")->SetValue(com::Variant(path));
    const int32_t number = list.Fields()("nbrsort")->Value().toLong();
    list.Update();
    return number;
}

void cleanMostRecent(dao::Database& db, int32_t newest) {
    const auto clean = db.QueryDefs()(MostRecentCleanQuery);
    clean->Parameters()("oparm")->SetValue(com::Variant(newest - 4));
    clean->Execute();
    clean->Close();
}

// Records the opening in the most-recent list and trims the list, all or nothing.
void recordOpening(dao::Database& db, const std::string& path) {
    dao::inTransaction(db, [&] {
        const auto list = db.OpenRecordset(MostRecentQuery, dao::dbOpenDynaset);
        const int32_t added = recordInMostRecent(*list, path);
        if (!(list->Bof() && list->Eof()))
            cleanMostRecent(db, added);
        list->Close();
    });
}

// Opens the file for reading and checks that it is a project database, changing nothing: a file
// that is no database of the engine, or one without the project's tables, is refused.
void checkProjectDatabase(dao::Workspace& workspace, const std::string& path) {
    std::shared_ptr<dao::Database> db;
    try {
        db = workspace.OpenDatabase(path, false, true);
    } catch (const dao::Error& e) {
        if (e.number() == dao::errUnrecognizedFormat)
            throw vb::Error(e.number(), "The file '" + path + "' is not a project database.");
        throw;
    }
    try {
        serialize::schema::RequireProjectTables(*db);
    } catch (...) {
        db->Close();
        throw;
    }
    db->Close();
}

} // namespace

bool ProjectInMostRecent(dao::Recordset& recordset, const std::string& name) {
    try {
        bool found = false;
        for (; !found && !recordset.Eof(); recordset.MoveNext())
            found = sameText(recordset.Fields()("ProjectName")->Value().toString(), name);
        if (!(recordset.Bof() && recordset.Eof()))
            recordset.MoveFirst();
        return found;
    } catch (const std::exception& e) {
        omnira::showMessage(omnira::errorText(e), "ProjectInMostRecent()", ui::Icon::Exclamation);
        return false;
    }
}

bool frmOmnira::OpenProject(const std::string& path) {
    if (path.empty() || sameText(path, "*.mdb"))
        return false;
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) {
        omnira::showMessage("File not found: " + path, "Project not found", ui::Icon::Exclamation);
        return false;
    }
    // A failing opening is reported once and tried once more; a failure that persists abandons
    // it without a second message.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            loadProject(path);
            return true;
        } catch (const std::exception& e) {
            if (attempt == 0)
                omnira::showMessage("Failure to load the project. The error was: " +
                                    omnira::errorText(e));
        }
    }
    return false;
}

// The file is checked before anything changes; it is recorded in the most-recent list once the
// controls hold it. A failure after the tree took it puts the previous project back into the
// controls (an empty tree when there was none).
void frmOmnira::loadProject(const std::string& path) {
    setWindowTitle("Data Analysis");
    checkProjectDatabase(*m_workspace, path);
    if (!com::getProperty(DocCtl1(), "IsEmpty").toBool())
        com::callMethod(DocCtl1(), "CloseDocPolitely");
    const std::string previous = m_currentProject;
    try {
        com::putProperty(Gproject1(), "SetCurrentDatabase", com::Variant(path));
        m_currentProject = path;
        com::putProperty(Gproject1(), "SetCurrentView", com::Variant(m_treeViewName));
        com::putProperty(DocCtl1(), "DefaultDataDir", com::Variant(m_currentProject));
        com::callMethod(Gproject1(), "DispPath",
                        std::vector<com::Variant>{com::Variant(m_currentProject)});
        recordOpening(*m_programDb, path);
    } catch (...) {
        m_currentProject = previous;
        try {
            com::putProperty(Gproject1(), "SetCurrentDatabase", com::Variant(previous));
            com::putProperty(DocCtl1(), "DefaultDataDir", com::Variant(previous));
            com::callMethod(Gproject1(), "DispPath",
                            std::vector<com::Variant>{com::Variant(previous)});
        } catch (const std::exception&) {
            // The previous project cannot be shown again; the opening's failure is reported.
        }
        throw;
    }
}

void frmOmnira::ActiveBar1_BandOpen(ui::Tool& band) {
    std::vector<ui::Tool*> entries;
    for (std::size_t i = 0; i < band.Count(); ++i) {
        ui::Tool& tool = band.Item(i);
        if (tool.Tag() != OmniraBarNames::mostRecentMarker)
            continue;
        tool.SetCaption("");
        tool.SetText("");
        entries.push_back(&tool);
    }
    if (entries.empty())
        return;
    try {
        const auto list = m_programDb->OpenRecordset(MostRecentQuery, dao::dbOpenSnapshot);
        for (std::size_t entry = 0; entry < entries.size() && !list->Eof();
             ++entry, list->MoveNext()) {
            const std::string project = list->Fields()("ProjectName")->Value().toString();
            entries[entry]->SetCaption(project);
            entries[entry]->SetText(DatabasePrefix + project);
        }
        list->Close();
    } catch (const std::exception&) {
        // The entries filled so far stay.
    }
}
