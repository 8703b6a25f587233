// MdbEdit: opening the database, the renames and the changes of date, description and operator.
#include "serialize/edit/MdbEdit.h"

#include "platform/com/Bstr.h"
#include "platform/dao/Dao.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/edit/MdbIndexQueryStrings.h"
#include "serialize/store/Ridovuva.h"

#include <string_view>

namespace mdbedit {

// Each name in params must be declared in the statement's PARAMETERS clause, since DAO's
// Parameters collection fails on an unknown name. Values are bound, not pasted into the SQL, so a
// quote in a project name stays an ordinary character.
std::shared_ptr<dao::QueryDef> query(dao::Database& db, const std::string& sql,
                                     const MdbEdit::Params& params) {
    auto definition = db.CreateQueryDef({}, sql);
    for (const auto& [name, value] : params)
        definition->Parameters()(name)->SetValue(value);
    return definition;
}

void execute(dao::Database& db, const std::string& sql, const MdbEdit::Params& params) {
    query(db, sql, params)->Execute();
}

std::string textArg(const BSTR* value) {
    return com::toUtf8(valueArg(value));
}

} // namespace mdbedit

namespace {

using mdbedit::textArg;
using mdbedit::valueArg;

constexpr std::size_t analysisNameLength = 50;

// The document's own DocID is left out, because otherwise a rename to the name it already has
// would collide with itself.
const char* const otherRawDocumentSql =
    "PARAMETERS rawDocId Long, prj Text ( 255 ), expName Text ( 255 ); SELECT RawtblDoc.DocID "
    "FROM RawtblDoc WHERE (((RawtblDoc.DocID)<>[rawDocId]) AND ((RawtblDoc.Project)=[prj]) AND "
    "((RawtblDoc.Experiment)=[expName]));";

// An experiment of prevProject whose name a raw document of newProject (another project) has.
const char* const sharedExperimentSql =
    "PARAMETERS prevProject Text ( 255 ), newProject Text ( 255 ); SELECT RawtblDoc.Experiment "
    "FROM RawtblDoc WHERE (((RawtblDoc.Project)=[newProject]) AND "
    "((RawtblDoc.Project)<>[prevProject]) AND ((RawtblDoc.Experiment) In (SELECT "
    "RawtblDoc.Experiment FROM RawtblDoc WHERE (((RawtblDoc.Project)=[prevProject])))));";

const char* const rawDocumentNamesSql =
    "PARAMETERS rawDocId Long; SELECT RawtblDoc.Project, RawtblDoc.Experiment FROM RawtblDoc "
    "WHERE (((RawtblDoc.DocID)=[rawDocId]));";

// Called inside the transaction callback before the first update, so the exception leaves
// dao::inTransaction with nothing written yet.
[[noreturn]] void refuseDuplicate(const std::string& project, const std::string& experiment) {
    throw vb::Error(MdbEdit::errDuplicateExperiment,
                    "The project \"" + project + "\" already has an experiment named \"" +
                        experiment + "\".",
                    MdbEdit::errorSource);
}

// Another analysis of the same raw document that has the name, letter case ignored (the index
// keys an experiment's analyses by name).
const char* const siblingAnalysisSql =
    "PARAMETERS docId Long, parentId Long, newName Text ( 255 ); SELECT tblDoc.DocID, "
    "tblDoc.DocName FROM tblDoc WHERE (((tblDoc.DocID)<>[docId]) AND "
    "((tblDoc.ParentID)=[parentId]) AND ((tblDoc.DocName)=[newName]));";

// Refuses a name that a sibling analysis already has, as the renames of projects and
// experiments refuse theirs: after it every scan of the database would fail.
void refuseSiblingName(dao::Database& db, LONG docId, const com::Variant& parentId,
                       const std::string& name) {
    // A null ParentID gives no siblings to compare with, and CLng raises an error on Null.
    if (parentId.isNull())
        return;
    const auto sibling = mdbedit::query(db, siblingAnalysisSql,
                                        {{"docId", com::Variant(docId)},
                                         {"parentId", com::Variant(vb::CLng(parentId))},
                                         {"newName", com::Variant(name)}})
                             ->OpenRecordset(dao::dbOpenSnapshot);
    if (sibling->Eof())
        return;
    // The message quotes the stored name, not the requested one, because the two may differ in
    // letter case: asking for "fit a" reports "Fit A".
    throw vb::Error(MdbEdit::errDuplicateExperiment,
                    "The experiment already has an analysis named \"" +
                        vb::CStr(sibling->Fields()("DocName")->Value()) + "\".",
                    MdbEdit::errorSource);
}

// The first 50 characters (UTF-16 units, a pair never split) of a name.
std::string analysisName(BSTR name) {
    std::u16string_view text = com::view(name);
    if (text.size() > analysisNameLength) {
        std::size_t length = analysisNameLength;
        // A high surrogate as the last kept unit would lose its partner. If units 49 and 50,
        // counted from 0, form a pair, the cut moves from 50 to 49 units and drops the whole
        // character.
        if (text[length - 1] >= 0xD800 && text[length - 1] < 0xDC00)
            --length;
        text = text.substr(0, length);
    }
    return com::toUtf8(text);
}

// The result pointer is optional here. Callers get here after their statements have run, so an
// exception before that leaves *pVal untouched.
HRESULT trueResult(VARIANT_BOOL* pVal) {
    if (pVal)
        *pVal = VARIANT_TRUE;
    return S_OK;
}

} // namespace

std::shared_ptr<dao::Database> MdbEdit::GetDatabase() {
    if (m_path.empty())
        return nullptr;
    // Initialize clears the database alone, so a change of path comes through here and fetches the
    // workspace again as well. The workspace comes first because the database is opened through
    // it.
    if (!m_database || !m_workspace) {
        m_workspace = com::ComObject<Ridovuva>::create()->GetVozoruraWorkspace();
        if (!m_workspace)
            return nullptr;
        m_database = m_workspace->OpenDatabase(m_path);
    }
    return m_database;
}

// The reference outlives the local pointer because m_database holds the same object. It lasts
// until Initialize drops that member, so a caller must not keep it beyond its own call.
dao::Database& MdbEdit::database() {
    const auto db = GetDatabase();
    if (!db)
        throw vb::Error(vb::errObjectNotSet);
    return *db;
}

// Every statement gets the whole params list, so each must declare all of it, used or not.
void MdbEdit::runInTransaction(dao::Database& db, const std::vector<std::string>& statements,
                               const Params& params) {
    dao::inTransaction(db, [&] {
        for (const auto& statement : statements)
            mdbedit::execute(db, statement, params);
    });
}

HRESULT MdbEdit::Initialize(BSTR* path) {
    return guarded([&] {
        // The argument is read first: a null pointer throws here, and the previous path and open
        // database stay in use. A wrong path shows up only when a later call opens it.
        m_path = textArg(path);
        // Without the reset GetDatabase would go on returning the database of the old path.
        m_database.reset();
        return S_OK;
    });
}

HRESULT MdbEdit::RenameProject(BSTR* prevProject, BSTR* newProject) {
    return guarded([&] {
        auto& db = database();
        const Params params = {{"prevProject", com::Variant(textArg(prevProject))},
                               {"newProject", com::Variant(textArg(newProject))}};
        dao::inTransaction(db, [&] {
            // The new name may belong to an existing project as long as no experiment name occurs
            // in both. If A and B each have a "Run 1", renaming A to B is refused with that name
            // in the message.
            const auto shared =
                mdbedit::query(db, sharedExperimentSql, params)->OpenRecordset(dao::dbOpenSnapshot);
            if (!shared->Eof())
                refuseDuplicate(textArg(newProject), vb::CStr(shared->Fields()(0)->Value()));
            for (const auto& statement : MdbIndexQueryStrings::RenameProjectQueries())
                mdbedit::execute(db, statement, params);
        });
        return S_OK;
    });
}

// Refuses the rename when another raw document already has the resulting project and
// experiment names, then runs the statements; a missing raw document changes nothing.
void MdbEdit::renameInExperiment(LONG rawDocId, const std::string& newName, bool forProject) {
    auto& db = database();
    // rawDocId must stay second: the name lookup below passes params[1] alone, because its
    // statement declares no newName.
    const Params params = {{"newName", com::Variant(newName)},
                           {"rawDocId", com::Variant(rawDocId)}};
    dao::inTransaction(db, [&] {
        const auto names = mdbedit::query(db, rawDocumentNamesSql, {params[1]})
                               ->OpenRecordset(dao::dbOpenSnapshot);
        if (!names->Eof()) {
            // Only half of the pair changes. For the document (Steel, Run 1), newName "Wafer"
            // checks (Wafer, Run 1) with forProject set and (Steel, Wafer) without it.
            const std::string project =
                forProject ? newName : vb::CStr(names->Fields()("Project")->Value());
            const std::string experiment =
                forProject ? vb::CStr(names->Fields()("Experiment")->Value()) : newName;
            const Params target = {{"rawDocId", com::Variant(rawDocId)},
                                   {"prj", com::Variant(project)},
                                   {"expName", com::Variant(experiment)}};
            if (!mdbedit::query(db, otherRawDocumentSql, target)
                     ->OpenRecordset(dao::dbOpenSnapshot)
                     ->Eof())
                refuseDuplicate(project, experiment);
        }
        for (const auto& statement : MdbIndexQueryStrings::RenameExperimentQueries(forProject))
            mdbedit::execute(db, statement, params);
    });
}

HRESULT MdbEdit::renameExperiment(LONG* rawDocId, BSTR* newExperimentName) {
    return guarded([&] {
        renameInExperiment(valueArg(rawDocId), textArg(newExperimentName), false);
        return S_OK;
    });
}

HRESULT MdbEdit::renameProjectNameofExperiment(LONG* rawDocId, BSTR* newProjectName,
                                               VARIANT* pVal) {
    // Set before the guarded part so that the caller has a valid empty VARIANT on failure too; no
    // other value is stored in it.
    if (pVal)
        VariantInit(pVal);
    return guarded([&] {
        renameInExperiment(valueArg(rawDocId), textArg(newProjectName), true);
        return S_OK;
    });
}

HRESULT MdbEdit::get_dbname(BSTR* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    return guarded([&] {
        // GetDatabase, unlike database(), lets an empty path yield an empty string instead of
        // error 91. With a path set, reading the name may open the database. The caller owns the
        // detached string.
        const auto db = GetDatabase();
        *pVal = com::Bstr(db ? db->Name() : std::string()).detach();
        return S_OK;
    });
}

// S_OK with VARIANT_FALSE means that no row has the ID; a refused name is an error instead.
HRESULT MdbEdit::RenameAnalysis(VARIANT docId, BSTR newName, VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = VARIANT_FALSE;
    return guarded([&] {
        auto& db = database();
        // The cut comes before the sibling check, so the check sees the text that will be stored:
        // two names that differ only from the 51st unit on count as the same.
        const std::string name = analysisName(newName);
        // CLng reduces the caller's VARIANT to a number before it enters the SQL. The recordset is
        // a dynaset because a snapshot cannot be edited.
        const auto rs = db.OpenRecordset("SELECT tblDoc.* FROM tblDoc WHERE tblDoc.DocID = " +
                                             std::to_string(vb::CLng(docId)),
                                         dao::dbOpenDynaset);
        if (rs->Eof())
            return S_OK;
        refuseSiblingName(db, vb::CLng(rs->Fields()("DocID")->Value()),
                          rs->Fields()("ParentID")->Value(), name);
        // DAO collects the change in a copy buffer and discards it unless Update follows.
        rs->Edit();
        rs->Fields()("DocName")->SetValue(com::Variant(name));
        rs->Update();
        *pVal = VARIANT_TRUE;
        return S_OK;
    });
}

void MdbEdit::modifyDocument(LONG docId, BSTR* description, BSTR* Operator, DATE* expDate,
                             const std::vector<std::string>& statements) {
    auto& db = database();
    // The arguments are read before the transaction starts, so a null pointer fails with nothing
    // changed.
    runInTransaction(db, statements,
                     {{"docId", com::Variant(docId)},
                      {"docdate", com::Variant(valueArg(expDate))},
                      {"comment", com::Variant(textArg(description))},
                      {"operator", com::Variant(textArg(Operator))}});
}

// True means that the statements ran without an error. The number of affected rows is not looked
// at, so it does not prove that docId exists.
HRESULT MdbEdit::ModifyRawMRSData(LONG docId, BSTR* description, BSTR* Operator, DATE* expDate,
                                  VARIANT_BOOL* pVal) {
    return guarded([&] {
        modifyDocument(docId, description, Operator, expDate,
                       MdbIndexQueryStrings::ModifyRawDocQuery());
        return trueResult(pVal);
    });
}

// Date and description of every analysis of the raw document; description and operator, not the
// date, of their spectra. The analyses first, the spectra found through them.
HRESULT MdbEdit::ModifyAnalysesOfDocument(LONG rawDocId, BSTR* description, BSTR* Operator,
                                          DATE* expDate, VARIANT_BOOL* pVal) {
    // Both statements are given the same four parameters, so both declare them, although the first
    // has no use for operator.
    static const std::string parameters = "PARAMETERS rawDocId Long, comment Text ( 255 ), "
                                          "docdate DateTime, operator Text ( 255 ); ";
    return guarded([&] {
        auto& db = database();
        runInTransaction(
            db,
            {parameters + "UPDATE tblDoc SET tblDoc.DocDesc = [comment], tblDoc.DocDate = "
                          "[docdate] WHERE (((tblDoc.ParentID)=[rawDocId]));",
             parameters + "UPDATE DataSets SET DataSets.[Experiment Comment] = [comment], "
                          "DataSets.[user] = [operator] WHERE (((DataSets.DocID) In (SELECT "
                          "tblDoc.DocID FROM tblDoc WHERE (((tblDoc.ParentID)=[rawDocId])))));"},
            {{"rawDocId", com::Variant(rawDocId)},
             {"comment", com::Variant(textArg(description))},
             {"docdate", com::Variant(valueArg(expDate))},
             {"operator", com::Variant(textArg(Operator))}});
        return trueResult(pVal);
    });
}

HRESULT MdbEdit::ModifyAnalysisData(LONG docId, BSTR* description, BSTR* Operator, DATE* expDate,
                                    VARIANT_BOOL* pVal) {
    return guarded([&] {
        modifyDocument(docId, description, Operator, expDate,
                       MdbIndexQueryStrings::ModifyAnalysisQuery());
        return trueResult(pVal);
    });
}

HRESULT MdbEdit::ModifySpectrumInfo(VARIANT_BOOL* inRaw, LONG* ID, BSTR* SpectrumName,
                                    BSTR* regionName, BSTR* comment, BSTR* Operator) {
    return guarded([&] {
        auto& db = database();
        // A table name cannot be a query parameter, so it goes into the SQL as text, picked from
        // these two constants.
        const std::string table = valueArg(inRaw) ? "RawDataSets" : "DataSets";
        const auto rs =
            db.OpenRecordset("SELECT " + table + ".Name, " + table + ".Comment, " + table +
                                 ".[user], " + table + ".Region FROM " + table + " WHERE " + table +
                                 ".ID = " + std::to_string(valueArg(ID)),
                             dao::dbOpenDynaset);
        // A missing spectrum also returns S_OK, and with no result argument the caller cannot tell
        // it from a change.
        if (rs->Eof())
            return S_OK;
        // A null pointer among the text arguments throws between Edit and Update, so the row keeps
        // all its old values.
        rs->Edit();
        auto fields = rs->Fields();
        fields("name")->SetValue(com::Variant(textArg(SpectrumName)));
        fields("comment")->SetValue(com::Variant(textArg(comment)));
        fields("user")->SetValue(com::Variant(textArg(Operator)));
        fields("Region")->SetValue(com::Variant(textArg(regionName)));
        rs->Update();
        return S_OK;
    });
}
