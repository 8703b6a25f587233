// Loading recipes into the working copies, the run copies and the saved copies of executed
// recipes.
#include "capture/globals/MainWindowHost.h"
#include "capture/recipe/RecipeText.h"
#include "capture/recipe/VezoScript.h"
#include "capture/schema/CaptureLayout.h"
#include "capture/schema/CaptureQueries.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/OleDate.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

namespace capture::recipe {

using capture::schema::OpenQuery;
using capture::schema::RunQuery;

namespace {

std::shared_ptr<dao::Database> openDatabase(const std::string& path, bool readOnly) {
    return dao::DBEngine::instance().DefaultWorkspace()->OpenDatabase(path, false, readOnly);
}

bool isId(const std::string& name) {
    return com::equalsNoCase(name, "ID");
}

bool savedSet(const com::Variant& SVset) {
    if (SVset.isEmpty() || SVset.isNull())
        return false;
    try {
        return vb::CBool(SVset);
    } catch (const std::exception&) { // a value that is no truth value: not the saved queries
        return false;
    }
}

// Every failure of a saved copy as the one error its callers handle.
[[noreturn]] void scriptCopyFailed(const std::exception& e) {
    throw vb::Error(errScript,
                    std::string("An error occured trying to add a script copy.  The error was:") +
                        e.what(),
                    "Omnira");
}

} // namespace

// Copies every field of the source row but ID into the field of the same name of a new row of
// the target (the source's fields decide), then fill; the new row's ID.
int32_t VezoScript::writeCopy(dao::Recordset& target, dao::Recordset& source,
                              const std::function<void(dao::Recordset&)>& fill) {
    target.AddNew();
    auto from = source.Fields();
    for (int32_t i = 0; i < from.Count(); ++i) {
        const std::string name = from(i)->Name();
        if (!isId(name))
            target.Fields()(name)->SetValue(from(i)->Value());
    }
    fill(target);
    const int32_t id = target.Fields()("ID")->Value().toLong();
    target.Update();
    return id;
}

// Copies the rows of a recipe (saved: of a saved copy) of one database into a list table of
// another: every field of the new row but ID from the source field of the same name (the
// target's fields decide), experimentlink the new header.
void VezoScript::copyLines(dao::Database& from, int32_t sourceId, bool saved, dao::Database& to,
                           const char* table, int32_t newId) {
    auto lines = OpenQuery(from, saved ? "qrySavedExplistByExperiment" : "qryExplistByExperiment",
                           {{"eparm", com::Variant(LONG(sourceId))}}, dao::dbOpenSnapshot);
    auto target = to.OpenRecordset(table, dao::dbOpenTable);
    for (; !lines->Eof(); lines->MoveNext()) {
        target->AddNew();
        auto fields = target->Fields();
        for (int32_t i = 0; i < fields.Count(); ++i) {
            const std::string name = fields(i)->Name();
            if (isId(name) || com::equalsNoCase(name, "experimentlink"))
                continue;
            fields(i)->SetValue(lines->Fields()(name)->Value());
        }
        fields("experimentlink")->SetValue(com::Variant(LONG(newId)));
        target->Update();
    }
}

void VezoScript::deleteKind(dao::Database& db, const char* flag, bool sparingNormal) {
    auto headers = OpenQuery(db, "qrytblExperiment", {}, dao::dbOpenSnapshot);
    std::vector<int32_t> ids;
    for (; !headers->Eof(); headers->MoveNext())
        if (text::flag(*headers, flag) && !(sparingNormal && text::flag(*headers, "IsRunning")))
            ids.push_back(headers->Fields()("ID")->Value().toLong());
    for (const int32_t id : ids) {
        const com::Variant link(static_cast<LONG>(id));
        RunQuery(db, "qryDelExpListByExperiment", {{"eparm", link}});
        RunQuery(db, "qryDelExperimentById", {{"eparm", link}});
    }
}

// The recipe (category, name) of a recipe database, opened read-only, into the program database
// as a working copy: the copies that deleteKind removes go and the new one comes with its rows in
// one transaction, so a failure keeps the old. Returns the new copy's ID; none, after recording
// the error, when the database cannot be opened, and none when it holds no such recipe.
std::optional<int32_t>
VezoScript::copyIn(const std::string& path, const std::string& project,
                   const std::string& experiment, bool saved, const char* clearFlag,
                   bool sparingNormal, const std::function<void(dao::Recordset&, int32_t)>& fill) {
    std::shared_ptr<dao::Database> source;
    try {
        source = openDatabase(path, true);
    } catch (const std::exception&) {
        m_lastError = {errScript, "Load Script",
                       "Could not open script " + experiment + " in database " + path +
                           ".  Action aborted."};
        return std::nullopt;
    }
    auto header =
        OpenQuery(*source, saved ? "qrySavedExperimentbyexperiment" : "qryExperimentbyName",
                  {{"pparm", com::Variant(project)}, {"eparm", com::Variant(experiment)}},
                  dao::dbOpenSnapshot);
    if (header->Eof())
        return std::nullopt;
    const int32_t sourceId = header->Fields()("ID")->Value().toLong();
    int32_t id = 0;
    dao::inTransaction(*m_programdb, [&] {
        deleteKind(*m_programdb, clearFlag, sparingNormal);
        auto headers =
            m_programdb->OpenRecordset(capture::schema::ExperimentTable, dao::dbOpenTable);
        id = writeCopy(*headers, *header, [&](dao::Recordset& row) { fill(row, sourceId); });
        copyLines(*source, sourceId, saved, *m_programdb, capture::schema::ExpListTable, id);
    });
    return id;
}

bool VezoScript::LoadScriptType(const std::string& srcDBPath, const std::string& project,
                                const std::string& experiment, bool saveable,
                                const std::optional<std::string>& NewOwnerloc,
                                const std::string& ltype, const com::Variant& SVset) {
    const char* flag = text::kindFlag(ltype);
    const bool saved = savedSet(SVset);
    const auto id =
        copyIn(srcDBPath, project, experiment, saved, flag, false,
               [&](dao::Recordset& row, int32_t sourceId) {
                   auto f = row.Fields();
                   f("experimentloc")->SetValue(com::Variant(NewOwnerloc.value_or(srcDBPath)));
                   f("LastRunDate")->SetValue(com::Variant(com::now()));
                   f(flag)->SetValue(com::Variant(true));
                   f("IsDirty")->SetValue(com::Variant(false));
                   f("explink")->SetValue(com::Variant(LONG(sourceId)));
                   f("savedscannedscript")->SetValue(com::Variant(saved));
                   f("allowtosave")->SetValue(com::Variant(saveable));
               });
    if (!id)
        return false;
    showCopy(*id);
    return true;
}

void VezoScript::LoadScript(const std::string& srcDBPath, const std::string& project,
                            const std::string& experiment, bool saveable,
                            const std::optional<std::string>& NewOwnerloc) {
    auto current = OpenQuery(*m_programdb, "qryGetLastExperimentNoRun");
    if (text::hasRow(*current) && text::flag(*current, "IsDirty") &&
        text::flag(*current, "allowtosave") &&
        text::ask("The current script has been changed.  Would you like to update original "
                  "recipe with your changes?")) {
        // The kind follows the selected tab by its position, as everywhere else.
        if (!savelastScript(tabKind())) {
            MsgBox("The Normal script could not be saved.  Action aborted.");
            return;
        }
    }
    current.reset();
    // Only the Last Run copy is cleared before the new one is written.
    const auto id =
        copyIn(srcDBPath, project, experiment, false, "islast", true,
               [&](dao::Recordset& row, int32_t sourceId) {
                   auto f = row.Fields();
                   f("experimentloc")->SetValue(com::Variant(NewOwnerloc.value_or(srcDBPath)));
                   f("LastRunDate")->SetValue(com::Variant(com::now()));
                   f("islast")->SetValue(com::Variant(true));
                   f("explink")->SetValue(com::Variant(LONG(sourceId)));
                   f("allowtosave")->SetValue(com::Variant(saveable));
               });
    if (id)
        showCopy(*id);
}

void VezoScript::RefreshType(const std::string& ltype) {
    std::shared_ptr<dao::Recordset> copy;
    try {
        copy = kindCopy(ltype);
    } catch (const vb::Error&) { // a kind that is none of the three has no copy
    }
    if (!copy || !text::hasRow(*copy)) {
        MsgBox("No script is in use.");
        return;
    }
    const std::string project = text::field(*copy, "project name");
    const std::string experiment = text::field(*copy, "experiment name");
    const std::string location = text::field(*copy, "experimentloc");
    copy.reset();
    const char* flag = text::kindFlag(ltype);
    copyIn(location, project, experiment, false, flag, false,
           [&](dao::Recordset& row, int32_t sourceId) {
               auto f = row.Fields();
               f("LastRunDate")->SetValue(com::Variant(com::now()));
               f(flag)->SetValue(com::Variant(true));
               f("IsDirty")->SetValue(com::Variant(false));
               f("experimentloc")->SetValue(com::Variant(location));
               f("explink")->SetValue(com::Variant(LONG(sourceId)));
               f("savedscannedscript")->SetValue(com::Variant(false));
           });
}

void VezoScript::GetNormalScripDetails(std::string& dbname, std::string& project,
                                       std::string& experiment, std::string& nrm) {
    if (!m_programdb)
        return;
    auto copy = kindCopy("Normal");
    if (!text::hasRow(*copy))
        return;
    dbname = text::field(*copy, "experimentloc");
    const bool saved = text::flag(*copy, "savedscannedscript");
    project = text::field(*copy, saved ? "cproject name" : "project name");
    experiment = text::field(*copy, saved ? "cexperiment name" : "experiment name");
    nrm = saved ? "True" : "False";
}

// ----- run copies

bool VezoScript::SetLastScanInfo(const std::string& ltype, const std::string& dbname,
                                 const std::string& Projname, const std::string& expname,
                                 const std::string& expdesc) {
    auto copy = kindCopy(ltype);
    if (!text::hasRow(*copy))
        return false;
    capture::MainWindowHost& main = capture::mainWindow();
    copy->Edit();
    auto f = copy->Fields();
    f("experimentloc")->SetValue(com::Variant(dbname));
    f("cproject name")->SetValue(com::Variant(Projname));
    f("cexperiment name")->SetValue(com::Variant(expname));
    f("ccomment")->SetValue(com::Variant(expdesc));
    if (main.ExperimentViewChosen()) {
        f("project name")->SetValue(com::Variant("ExpMode"));
        f("experiment name")->SetValue(com::Variant("None"));
        f("experiment desc")->SetValue(com::Variant(""));
    }
    // The saved copy's ID is recorded when AddScriptcopy has made it, never predicted here.
    f("Experiment Style")->SetValue(com::Variant(main.ExperimentStyle()));
    copy->Update();
    return true;
}

bool VezoScript::Runcopy(const std::string& frmtype) {
    if (!text::same(frmtype, "Normal") && !text::same(frmtype, "Quick"))
        throw vb::Error(vb::errInvalidProcedureCall, "Runcopy copies the Normal or Quick recipe");
    auto source = kindCopy(frmtype);
    if (!text::hasRow(*source))
        throw dao::Error(3021);
    const int32_t sourceId = source->Fields()("ID")->Value().toLong();
    dao::inTransaction(*m_programdb, [&] {
        RunQuery(*m_programdb, "qryDelLastRunLines");
        RunQuery(*m_programdb, "qryDelLastRun");
        auto headers =
            m_programdb->OpenRecordset(capture::schema::ExperimentTable, dao::dbOpenTable);
        const int32_t id = writeCopy(*headers, *source, [](dao::Recordset& row) {
            row.Fields()("IsRunning")->SetValue(com::Variant(false));
            row.Fields()("islast")->SetValue(com::Variant(true));
            row.Fields()("isquick")->SetValue(com::Variant(false));
        });
        copyLines(*m_programdb, sourceId, false, *m_programdb, capture::schema::ExpListTable, id);
    });
    return true;
}

void VezoScript::RecordLastExp(const std::string& project, const std::string& exp,
                               const std::string& Comment) {
    auto copy = kindCopy("Last Run");
    if (!text::hasRow(*copy))
        return;
    copy->Edit();
    copy->Fields()("cproject name")->SetValue(com::Variant(project));
    copy->Fields()("cexperiment name")->SetValue(com::Variant(exp));
    copy->Fields()("ccomment")->SetValue(com::Variant(Comment));
    copy->Update();
}

int32_t VezoScript::saveCopy(const std::shared_ptr<dao::Database>& source, dao::Recordset& header,
                             const std::string& ppath, const std::string& project,
                             const std::string& experiment, const std::string& Comment) {
    const int32_t sourceId = header.Fields()("ID")->Value().toLong();
    const auto target = source->Name() == ppath ? source : openDatabase(ppath, false);
    int32_t id = 0;
    dao::inTransaction(*target, [&] {
        auto headers =
            target->OpenRecordset(capture::schema::SavedExperimentTable, dao::dbOpenTable);
        headers->AddNew();
        auto fields = headers->Fields();
        for (int32_t i = 0; i < fields.Count(); ++i) {
            const std::string name = fields(i)->Name();
            if (!isId(name))
                fields(i)->SetValue(header.Fields()(name)->Value());
        }
        fields("cproject name")->SetValue(com::Variant(project));
        fields("cexperiment name")->SetValue(com::Variant(experiment));
        fields("ccomment")->SetValue(com::Variant(Comment));
        id = fields("ID")->Value().toLong();
        headers->Update();
        copyLines(*source, sourceId, false, *target, capture::schema::SavedExpListTable, id);
    });
    return id;
}

int32_t VezoScript::AddScriptcopy(const std::string& spath, const std::string& sName,
                                  const std::string& sexp, const std::string& ppath,
                                  const std::string& project, const std::string& experiment,
                                  const std::string& Comment) {
    try {
        auto program = openDatabase(spath, false);
        auto source = OpenQuery(*program, "qryGetLastRunByName",
                                {{"pparm", com::Variant(sName)}, {"eparm", com::Variant(sexp)}});
        if (source->Eof())
            return 0;
        const int32_t id = saveCopy(program, *source, ppath, project, experiment, Comment);
        // The Last Run copy names its saved copy by the ID the database gave it.
        source->Edit();
        source->Fields()("explink")->SetValue(com::Variant(LONG(id)));
        source->Update();
        return id;
    } catch (const std::exception& e) {
        scriptCopyFailed(e);
    }
}

int32_t VezoScript::AddRecipeCopy(const std::shared_ptr<dao::Database>& source, int32_t headerId,
                                  const std::string& ppath, const std::string& project,
                                  const std::string& experiment, const std::string& Comment) {
    try {
        auto header = OpenQuery(*source, "qryexperimentbyid",
                                {{"eparm", com::Variant(LONG(headerId))}}, dao::dbOpenSnapshot);
        if (header->Eof())
            return 0;
        return saveCopy(source, *header, ppath, project, experiment, Comment);
    } catch (const std::exception& e) {
        scriptCopyFailed(e);
    }
}

bool VezoScript::GetLastScanInfo(const std::string& ltype, std::string& dbname,
                                 std::string& Projname, std::string& expname,
                                 std::string& expdesc) {
    auto copy = kindCopy(ltype);
    if (!text::hasRow(*copy))
        return false;
    dbname = text::field(*copy, "experimentloc");
    Projname = text::field(*copy, "cproject name");
    expname = text::field(*copy, "cexperiment name");
    expdesc = text::field(*copy, "ccomment");
    return true;
}

} // namespace capture::recipe
