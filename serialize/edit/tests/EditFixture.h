// What the tests of MdbEdit share: a project database copied from the generated template, the
// workgroup file found through the reduction server registered in a private registry, an MdbEdit
// initialized with the database, row writers and readers on a connection of the test's own, and
// the members called through the early-bound interface.
#pragma once

#include "serialize/edit/MdbEdit.h"
// The class header first: it declares com::check, which Activation.h needs beforehand.
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/dao/Dao.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/TestSupport.h"
#include "serialize/schema/TemplateDatabase.h"
#include "serialize/store/WorkgroupSettings.h"
#include "serialize/tests/TestRows.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace edittest {

using FieldValues = std::vector<std::pair<const char*, com::Variant>>;

// Gives a string Variant, so a row list can hold texts beside numbers and dates. An empty string
// stays an empty text here; a Null field needs com::Variant::null().
inline com::Variant text(const std::string& value) {
    return com::Variant(value);
}

// Members are built in declaration order before the constructor body runs, so the private registry
// and the directory exist when the body registers servers and copies files. They are destroyed in
// reverse: m_edit and m_db are released before m_dir and m_registry go.
class EditFixture : public ::testing::Test {
protected:
    // The engine is shared by the whole process, so its system database is remembered before
    // anything here can change it and put back by the destructor.
    EditFixture() : m_previousSystemDb(dao::DBEngine::instance().SystemDB()) {
        const auto bin = testsupport::binDir();
        // A failed registration is reported with the command itself. It has to be EXPECT, because
        // the ASSERT macros return from the function and cannot be used in a constructor.
        const std::string command =
            (bin / "regsvr").string() + " -s " + (bin / "libMirlReduce.so").string();
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        // One call makes both levels: the workgroup file goes into A, the viewer's path points one
        // level deeper into A/B. The viewer is no more than a path in the registry; nothing is
        // written at that place.
        std::filesystem::create_directories(m_dir / "A" / "B");
        const auto defaults = WorkgroupSettings::defaults();
        dao::Workgroup::Create((m_dir / "A" / "Ridovuva.mdw").string(), defaults.accountName(),
                               defaults.password());
        registerViewer((m_dir / "A" / "B" / "libMirlViewer.so").string());
        m_path = copyTemplate("Project.mdb");
        // The test's own connection. MdbEdit gets just the path below, so what the tests insert
        // and what the members change meet in the database file.
        m_db = dao::DBEngine::instance().OpenDatabase(m_path);
        initialize(m_path);
    }
    ~EditFixture() override { dao::DBEngine::instance().SetSystemDB(m_previousSystemDb); }

    // Follows COM's two-step lookup: the ProgID key leads to the class ID, and the class ID's
    // InprocServer32 key to the file. The same ID must stand in both, or the chain breaks.
    static void registerViewer(const std::string& file) {
        const std::string clsid = "{8E6C3F1A-0000-4000-8000-000000000001}";
        setDefault("VoviZadive.ViewCtl\\Clsid", clsid);
        setDefault("CLSID\\" + clsid + "\\InprocServer32", file);
    }
    // The ASSERT macros fit here because the function returns void. A failure ends this function
    // but not its caller, which goes on to the next key.
    static void setDefault(const std::string& key, const std::string& value) {
        reg::Key k;
        ASSERT_EQ(k.create(HKEY_CLASSES_ROOT, key), ERROR_SUCCESS);
        ASSERT_EQ(reg::setString(k.get(), "", value), ERROR_SUCCESS);
    }

    // The generated template is copied under the given name. copy_file throws when the target
    // exists, so a test that wants a second database must choose a name other than Project.mdb.
    std::string copyTemplate(const std::string& name) const {
        const auto target = m_dir / name;
        std::filesystem::copy_file(
            testsupport::binDir() / serialize::schema::TemplateDatabase::fileName, target);
        return target.string();
    }

    // ---- rows --------------------------------------------------------------------------------
    LONG insert(const char* table, const char* key, const FieldValues& values) const {
        // Adds one row and returns its key; with a null key name the result is 0, for tables whose
        // key the caller does not need.
        const auto rs = m_db->OpenRecordset(table, dao::dbOpenTable);
        rs->AddNew();
        for (const auto& [name, value] : values)
            rs->Fields()(name)->SetValue(value);
        // The key must be read before Update: until then the fields stand for the new row, while
        // afterwards DAO goes back to the record that was current before AddNew.
        const LONG id = key ? rs->Fields()(key)->Value().toLong() : 0;
        rs->Update();
        return id;
    }
    // The list is taken by value, so the additions stay local. Project and experiment are appended
    // last and therefore win over fields of the same name in the list.
    LONG raw(const std::string& project, const std::string& experiment,
             FieldValues more = {}) const {
        more.push_back({"Project", text(project)});
        more.push_back({"Experiment", text(experiment)});
        return insert("RawtblDoc", "DocID", more);
    }
    // docId is a DocID of RawtblDoc. The obsolete field is left to the table's default unless the
    // list sets it.
    LONG rawSpectrum(LONG docId, const std::string& project, const std::string& experiment,
                     FieldValues more = {}) const {
        more.push_back({"DocID", com::Variant(docId)});
        more.push_back({"Project Name", text(project)});
        more.push_back({"Experiment Name", text(experiment)});
        return insert("RawDataSets", "ID", more);
    }
    // parentId is the raw document's DocID; the result is the analysis's own DocID in tblDoc,
    // which spectrum() takes.
    LONG analysis(LONG parentId, const std::string& project, const std::string& experiment,
                  FieldValues more = {}) const {
        more.push_back({"ParentID", com::Variant(parentId)});
        more.push_back({"Project", text(project)});
        more.push_back({"Experiment", text(experiment)});
        return insert("tblDoc", "DocID", more);
    }
    LONG spectrum(LONG docId, const std::string& project, const std::string& experiment,
                  FieldValues more = {}) const {
        more.push_back({"DocID", com::Variant(docId)});
        more.push_back({"Project Name", text(project)});
        more.push_back({"Experiment Name", text(experiment)});
        return insert("DataSets", "ID", more);
    }
    // The experiment row comes first because its entry refers to it by ID. That ID is returned and
    // serves for both tables.
    LONG saved(const std::string& project, const std::string& experiment) const {
        const LONG id =
            insert("tblSavedExperiment", "ID",
                   {{"CProject Name", text(project)}, {"CExperiment Name", text(experiment)}});
        insert("tblSavedExpList", nullptr, {{"ExperimentLink", com::Variant(id)}});
        return id;
    }

    // Rows of a query, each as its columns' texts joined by "|".
    std::vector<std::string> rows(const std::string& sql) const {
        return serializetest::rowsOf(*m_db, sql);
    }
    // First row of the result, or "none" when the query finds no row, which keeps a missing row
    // apart from an empty text.
    std::string value(const std::string& sql) const {
        const auto r = rows(sql);
        return r.empty() ? std::string("none") : r.front();
    }
    // Every row of the tables the members change.
    std::vector<std::string> everything() const {
        // A snapshot to compare before and after a call. The ORDER BY clauses make it repeatable,
        // and the table name in front keeps equal rows of different tables apart, as in
        // "DataSets:4|2|0|...".
        std::vector<std::string> all;
        for (const char* sql :
             {"SELECT DocID, Project, Experiment, DocDesc, DocDate FROM RawtblDoc ORDER BY DocID",
              "SELECT ID, DocID, obsolete, [Project Name], [Experiment Name], [Experiment "
              "Comment], DocDate, [user], name, comment, Region FROM RawDataSets ORDER BY ID",
              "SELECT DocID, ParentID, Project, Experiment, DocName, DocDesc, DocDate FROM tblDoc "
              "ORDER BY DocID",
              "SELECT ID, DocID, obsolete, [Project Name], [Experiment Name], [Experiment "
              "Comment], DocDate, [user], name, comment, Region FROM DataSets ORDER BY ID",
              "SELECT ID, [CProject Name], [CExperiment Name] FROM tblSavedExperiment ORDER BY ID",
              "SELECT ExperimentLink FROM tblSavedExpList ORDER BY ExperimentLink"}) {
            // A database without one of these tables still gives a snapshot; querying a missing
            // table would fail.
            if (!m_db->TableDefs().Contains(tableOf(sql)))
                continue;
            for (auto& r : rows(sql))
                all.push_back(std::string(tableOf(sql)) + ":" + r);
        }
        return all;
    }
    // Cuts out the word after " FROM ", whose six characters are skipped: "SELECT ExperimentLink
    // FROM tblSavedExpList ORDER BY ..." gives "tblSavedExpList". The statement must contain "
    // FROM " in capitals.
    static std::string tableOf(const std::string& sql) {
        const auto from = sql.find(" FROM ") + 6;
        return sql.substr(from, sql.find(' ', from) - from);
    }

    // ---- members -----------------------------------------------------------------------------
    void initialize(const std::string& path) {
        // The member takes the address of a BSTR. b is a plain copy of the pointer, and p keeps
        // owning the string through the call; the wrappers below follow the same pattern.
        com::Bstr p(path);
        BSTR b = p.get();
        com::check(m_edit->Initialize(&b));
    }
    void renameProject(const std::string& from, const std::string& to) {
        com::Bstr a(from), b(to);
        BSTR pa = a.get(), pb = b.get();
        com::check(m_edit->RenameProject(&pa, &pb));
    }
    void renameExperiment(LONG rawDocId, const std::string& name) {
        com::Bstr n(name);
        BSTR pn = n.get();
        com::check(m_edit->renameExperiment(&rawDocId, &pn));
    }
    void moveExperiment(LONG rawDocId, const std::string& project) {
        com::Bstr n(project);
        BSTR pn = n.get();
        // Starts as 7 because a fresh Variant would be empty anyway and the check after the call
        // would prove nothing.
        com::Variant result(LONG(7));
        com::check(m_edit->renameProjectNameofExperiment(&rawDocId, &pn, result.out()));
        EXPECT_TRUE(result.isEmpty());
    }
    void deleteProject(const std::string& project) {
        com::Bstr n(project);
        BSTR pn = n.get();
        com::check(m_edit->DeleteProject(&pn));
    }
    void deleteExperiment(LONG docId) { com::check(m_edit->DeleteExperiment(&docId)); }
    // A failing call throws, so false means that the member succeeded and answered VARIANT_FALSE.
    bool deleteAnalysis(LONG docId) {
        VARIANT_BOOL result = VARIANT_FALSE;
        com::check(m_edit->DeleteAnalysis(com::Variant(docId), &result));
        return result != VARIANT_FALSE;
    }
    // Returns the bare HRESULT, which lets a test look at the code and the error information
    // itself; deleteSpectrum turns a failure into an exception.
    HRESULT tryDeleteSpectrum(bool inRaw, LONG id, bool force) {
        VARIANT_BOOL raw = toVariantBool(inRaw);
        VARIANT_BOOL f = toVariantBool(force);
        return m_edit->DeleteSpectrum(&raw, &id, &f);
    }
    void deleteSpectrum(bool inRaw, LONG id, bool force) {
        com::check(tryDeleteSpectrum(inRaw, id, force));
    }
    std::string dbname() {
        com::Bstr name;
        com::check(m_edit->get_dbname(&name));
        return name.str();
    }

    // The engine's error number of a failing call, 0 when it succeeds.
    static int32_t errorOf(const std::function<void()>& call) {
        // Other exception types pass through and fail the test instead of being mistaken for an
        // engine error.
        try {
            call();
        } catch (const com::Error& e) {
            return e.number();
        }
        return 0;
    }

    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_dir;
    std::string m_previousSystemDb;
    std::string m_path;
    std::shared_ptr<dao::Database> m_db;
    // Created without a database; the constructor body initializes it once the copy of the
    // template exists.
    com::ComPtr<_MdbEdit> m_edit{com::ComObject<MdbEdit>::create().get()};
};

} // namespace edittest
