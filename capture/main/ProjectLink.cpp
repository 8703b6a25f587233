// The main window's project database: opening one (upgraded first), the tree of its recipes and
// saved experiments, the removal of a saved experiment and the restore of an interrupted
// acquisition. The database is never switched under a running acquisition.
#include "capture/globals/RunState.h"
#include "capture/main/MoldedMain.h"
#include "capture/maintenance/DBUpdate.h"
#include "capture/run/ExecutorSupport.h"
#include "capture/schema/CaptureQueries.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"

namespace capture::main {

using run::support::put;

void MoldedMain::LoadProject(const std::string& path) {
    if (path.empty() || path == m_currentProjectPath)
        return;
    const RunState& state = runState();
    if (state.ScanningFlag || state.RunInProgress || m_script.inscan) {
        MsgBox("The project database cannot be changed while a recipe runs.  Stop the run first.");
        return;
    }
    try {
        DBUpdate::UpgradeProjectDatabase(path, m_startup.programFolder);
        auto db = m_workspace->OpenDatabase(path);
        // Only a database that opened replaces the one in force.
        m_projectDb = std::move(db);
        m_currentProjectPath = path;
        m_script.SetRemoteDB(m_projectDb);
        put(ViewControl().get(), "dbpath", com::Variant(path));
        put(DocumentControl().get(), "DefaultDataDir", com::Variant(path));
        FillList();
    } catch (const std::exception& e) {
        MsgBox("The project database " + path +
               " could not be opened.  The error was: " + e.what());
    }
}

void MoldedMain::FillList() {
    // The project and recipe tree is filled by the project room's tree once it is plugged in.
}

void MoldedMain::SetTreeProject(const std::string&, const std::string&, const std::string&) {}

void MoldedMain::DeleteSavedExperiment(const std::string& project, const std::string& experiment) {
    if (!m_projectDb)
        return;
    dao::inTransaction(*m_projectDb, [&] {
        const auto saved = schema::OpenQuery(
            *m_projectDb, "qrySavedExperimentbyexperiment",
            {{"pparm", com::Variant(project)}, {"eparm", com::Variant(experiment)}});
        while (!saved->Eof()) {
            const com::Variant id = saved->Fields()("ID")->Value();
            const auto lines =
                schema::OpenQuery(*m_projectDb, "qrySavedExplistByExperiment", {{"eparm", id}});
            while (!lines->Eof()) {
                lines->Delete();
                lines->MoveNext();
            }
            saved->Delete();
            saved->MoveNext();
        }
    });
}

void MoldedMain::OfferRestore() {
    // The restore of the recovery file is the project room's.
}

} // namespace capture::main
