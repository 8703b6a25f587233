/*
 * Checks the project database template against the layout that projectSchema() describes, and
 * checks by example what the stored queries and table rules do with rows. The fixture copies the
 * generated template for each test, so a test starts with empty tables and can name the keys its
 * inserts will get: 1, 2, 3 in order. The structural tests walk the layout and look up the same
 * item in the database. The query tests insert rows with SQL, set pparm and eparm on a stored
 * query, and compare the keys keysOf collects with hand-worked lists. The last test builds a fresh
 * file with TemplateDatabase::Create instead of using the copy.
 */
#include "serialize/schema/TemplateDatabase.h"

#include "platform/dao/Dao.h"
#include "platform/testsupport/TestSupport.h"
#include "serialize/schema/DataVersion.h"
#include "serialize/schema/ProjectSchema.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

namespace serialize::schema {
namespace {

namespace fs = std::filesystem;

// Runs f and gives the number of the dao::Error it throws, or 0 when it completes. Exceptions of
// other types are not caught here and fail the calling test.
int32_t daoError(const std::function<void()>& f) {
    try {
        f();
    } catch (const dao::Error& e) {
        return e.number();
    }
    return 0;
}

// Turns the layout's default into the variant the database should report. An int32_t is cast to
// LONG because the caller compares the variant type as well as the text. A field without a default
// gives an empty variant, which the caller takes as "no default stored".
com::Variant expectedDefault(const FieldDefinition& f) {
    if (const auto* n = std::get_if<int32_t>(&f.defaultValue))
        return com::Variant(static_cast<LONG>(*n));
    if (const auto* b = std::get_if<bool>(&f.defaultValue))
        return com::Variant(*b);
    if (const auto* t = std::get_if<std::string>(&f.defaultValue))
        return com::Variant(*t);
    return com::Variant();
}

// A copy of the template the build wrote into the program folder, as the programs make new
// project databases.
class GeneratedTemplateTest : public ::testing::Test {
protected:
    // Tests insert and delete rows, so they work on their own copy and never on the generated
    // file. copy_file throws when the template is absent, which fails the test before a database
    // is opened.
    GeneratedTemplateTest() {
        const fs::path generated = testsupport::binDir() / TemplateDatabase::fileName;
        fs::copy_file(generated, m_dir / "Project.mdb");
        m_db = dao::DBEngine::instance().OpenDatabase((m_dir / "Project.mdb").string());
    }
    // Declared before m_db on purpose: members are destroyed in reverse order, so the fixture lets
    // go of the database before the folder object that holds its file is destroyed.
    testsupport::TempDir m_dir;
    std::shared_ptr<dao::Database> m_db;
};

TEST_F(GeneratedTemplateTest, HasExactlyTheTablesOfTheLayout) {
    const auto& schema = projectSchema();
    // Equal counts plus the presence of each layout name below rule out extra tables as well as
    // absent ones.
    ASSERT_EQ(m_db->TableDefs().Count(), static_cast<int32_t>(schema.tables.size()));
    for (const auto& table : schema.tables)
        EXPECT_TRUE(m_db->TableDefs().Contains(table.name)) << table.name;
}

TEST_F(GeneratedTemplateTest, EveryFieldHasTheTypeAndSettingsOfTheLayout) {
    for (const auto& table : projectSchema().tables) {
        auto fields = m_db->TableDefs()(table.name)->Fields();
        // An assertion, not an expectation, because the loop below indexes the stored fields by
        // position and must not run past their end.
        ASSERT_EQ(fields.Count(), static_cast<int32_t>(table.fields.size())) << table.name;
        for (std::size_t i = 0; i < table.fields.size(); ++i) {
            const FieldDefinition& expected = table.fields[i];
            const std::string where = table.name + "." + expected.name;
            // Fields are fetched by position, not by name, so a field in the wrong place fails on
            // its name even when the table holds the right set of fields.
            auto field = fields(static_cast<int32_t>(i));
            EXPECT_EQ(field->Name(), expected.name) << where;
            EXPECT_EQ(field->Type(), expected.type) << where;
            // The size is compared for text fields only; for other types the layout's size is not
            // held against the database.
            if (expected.type == dao::dbText) {
                EXPECT_EQ(field->Size(), expected.size) << where;
            }
            EXPECT_EQ(field->Required(), expected.required) << where;
            if (expected.type == dao::dbText || expected.type == dao::dbMemo) {
                EXPECT_EQ(field->AllowZeroLength(), expected.allowZeroLength) << where;
            }
            // Masks out the one attribute bit of interest, so other attribute bits of the field do
            // not affect the comparison.
            EXPECT_EQ((field->Attributes() & dao::dbAutoIncrField) != 0, expected.autoNumber)
                << where;
            const com::Variant stored = field->DefaultValue();
            const com::Variant wanted = expectedDefault(expected);
            // The type is compared first, so a default stored as the text 0 does not pass for the
            // number 0. The text comparison is skipped when no default is wanted, since two empty
            // variants already match by type.
            EXPECT_EQ(stored.vt, wanted.vt) << where;
            if (!wanted.isEmpty()) {
                EXPECT_EQ(stored.toString(), wanted.toString()) << where;
            }
            auto properties = field->Properties();
            // A field without a description must lack the property altogether; an empty stored
            // description would fail here.
            if (expected.description.empty()) {
                EXPECT_FALSE(properties.Contains("Description")) << where;
            } else {
                EXPECT_EQ(properties("Description")->Value().toString(), expected.description)
                    << where;
            }
        }
    }
}

TEST_F(GeneratedTemplateTest, KeysOfTheLayout) {
    for (const auto& table : projectSchema().tables) {
        auto indexes = m_db->TableDefs()(table.name)->Indexes();
        // Counts the indexes the table should have: those the layout lists plus one primary key
        // for an autonumber field. A table with an autonumber field and two listed indexes must
        // therefore end with three.
        std::size_t expected = table.indexes.size();
        for (const auto& f : table.fields) {
            if (!f.autoNumber)
                continue;
            ++expected;
            // The layout does not list this index; the name PrimaryKey and the autonumber field as
            // its first field are what the test requires of the template.
            auto key = indexes("PrimaryKey");
            EXPECT_TRUE(key->Primary()) << table.name;
            EXPECT_EQ(key->Fields()(0)->Name(), f.name) << table.name;
        }
        for (const auto& i : table.indexes) {
            auto index = indexes(i.name);
            EXPECT_EQ(index->Primary(), i.primary) << table.name;
            EXPECT_EQ(index->Unique(), i.unique) << table.name;
            // Stops the test on a wrong field count before field 0 is read. Beyond the count, only
            // the first field's name is compared.
            ASSERT_EQ(index->Fields().Count(), static_cast<int32_t>(i.fields.size()));
            EXPECT_EQ(index->Fields()(0)->Name(), i.fields[0]);
        }
        // Catches indexes in the database that neither the layout nor the autonumber rule accounts
        // for.
        EXPECT_EQ(indexes.Count(), static_cast<int32_t>(expected)) << table.name;
    }
}

TEST_F(GeneratedTemplateTest, RelationVersionAndStoredQuery) {
    const auto& schema = projectSchema();
    // The single relation ties spectra in DataSets to their analysis in tblDoc.
    // TheLayoutsRulesHold shows its effect on inserts and deletes.
    ASSERT_EQ(m_db->Relations().Count(), 1);
    auto relation = m_db->Relations()("TblDocDatasets");
    EXPECT_EQ(relation->Table(), "tblDoc");
    EXPECT_EQ(relation->ForeignTable(), "DataSets");
    EXPECT_EQ(relation->Attributes(), 16781568);
    EXPECT_EQ(relation->Fields()(0)->Name(), "DocID");
    EXPECT_EQ(relation->Fields()(0)->ForeignName(), "DocID");

    std::string version;
    ASSERT_TRUE(MdbUtils::ReadDataVersionText(*m_db, version));
    // The version is compared with a literal as well as with the layout, so changing
    // schema.version alone makes this test fail and the change has to be made here too.
    EXPECT_EQ(version, "2.0.3");
    EXPECT_EQ(version, schema.version);
    EXPECT_TRUE(MdbUtils::IsCurrentDataVersion(*m_db));

    ASSERT_EQ(m_db->QueryDefs().Count(), static_cast<int32_t>(schema.queries.size()));
    auto query = m_db->QueryDefs()("qryRawExperimentbyName");
    auto parameters = query->Parameters();
    ASSERT_EQ(parameters.Count(), 2);
    // Positions matter here: the project parameter comes first and the experiment parameter
    // second. The code below sets them by name.
    EXPECT_EQ(parameters(0)->Name(), "pparm");
    EXPECT_EQ(parameters(1)->Name(), "eparm");
    EXPECT_EQ(parameters(0)->Type(), dao::dbText);
    // The raw experiment's stored spectra; an obsolete one is no longer part of it.
    m_db->Execute("INSERT INTO RawDataSets ([Project Name], [Experiment Name], obsolete) VALUES "
                  "('P1', 'E1', False)");
    // The same pair a second time, so that a match must give two rows and a query that folds
    // duplicates would be noticed.
    m_db->Execute("INSERT INTO RawDataSets ([Project Name], [Experiment Name], obsolete) VALUES "
                  "('P1', 'E1', False)");
    m_db->Execute("INSERT INTO RawDataSets ([Project Name], [Experiment Name], obsolete) VALUES "
                  "('P3', 'E3', True)");
    // A project and experiment to ask for, and the number of rows the query should give.
    struct Case {
        const char* project;
        const char* experiment;
        std::size_t rows;
    };
    // The lower-case pair shows that names match without regard to case. P1/E2 and P2/E1 each
    // match one half of a stored pair, so both parameters must hold at once. P3/E3 exists but is
    // obsolete and gives nothing.
    for (const Case c : {Case{"P1", "E1", 2}, Case{"p1", "e1", 2}, Case{"P1", "E2", 0},
                         Case{"P2", "E1", 0}, Case{"P3", "E3", 0}}) {
        parameters("pparm")->SetValue(com::Variant(c.project));
        parameters("eparm")->SetValue(com::Variant(c.experiment));
        std::size_t found = 0;
        // The recordset is opened anew for each case, because the query takes the parameter values
        // in force when it is opened.
        for (auto rows = query->OpenRecordset(); !rows->Eof(); rows->MoveNext())
            ++found;
        EXPECT_EQ(found, c.rows) << c.project << "/" << c.experiment;
    }

    // The document panel stores the key of the experiment's saved recipe copy through it.
    parameters("pparm")->SetValue(com::Variant("P1"));
    parameters("eparm")->SetValue(com::Variant("E1"));
    // Opened as a dynaset because the rows are edited in place; this shows that the query's result
    // can be updated, not just read.
    for (auto rows = query->OpenRecordset(dao::dbOpenDynaset); !rows->Eof(); rows->MoveNext()) {
        rows->Edit();
        rows->Fields()("ScriptCopyID")->SetValue(com::Variant(LONG(7)));
        rows->Update();
    }
    // Reads the table directly rather than through the query, so the count proves that both edits
    // reached RawDataSets.
    auto stored =
        m_db->OpenRecordset("SELECT count(*) AS n FROM RawDataSets WHERE ScriptCopyID = 7");
    EXPECT_EQ(stored->Fields()("n")->Value().toLong(), 2);
}

// The keys a stored query gives, in its order.
std::vector<LONG> keysOf(dao::Recordset& rows, const char* key) {
    // Reads from the current row onwards and leaves the recordset at its end, so a second call on
    // the same recordset gives an empty list.
    std::vector<LONG> keys;
    for (; !rows.Eof(); rows.MoveNext())
        keys.push_back(rows.Fields()(key)->Value().toLong());
    return keys;
}

// The same rows (project, experiment, obsolete) in DataSets and RawDataSets, keys from 1.
void insertDatasets(dao::Database& db, std::initializer_list<const char*> rows) {
    // Both tables get the rows in the same order, so in a fresh copy the nth string has ID n in
    // each. DocID is left out, so the DataSets rows need no analysis in tblDoc.
    for (const char* table : {"DataSets", "RawDataSets"}) {
        // Each string is pasted into VALUES as it stands and must hold three SQL literals in
        // column order, with the quotes around the names included.
        for (const char* row : rows)
            db.Execute(std::string("INSERT INTO ") + table +
                       " ([Project Name], [Experiment Name], obsolete) VALUES (" + row + ")");
    }
}

TEST_F(GeneratedTemplateTest, TheLoadersQueriesGiveTheRowsOfSpectraInUse) {
    // Spectra 1 and 4 are in use for P/E, 2 is the same pair but obsolete, and 3 belongs to
    // another experiment. The pair query must therefore give 1 and 4.
    insertDatasets(*m_db,
                   {"'P', 'E', False", "'P', 'E', True", "'P', 'E2', False", "'P', 'E', False"});
    // Spectrum 2 is obsolete: its group, peak, constraint and annotations are left out.
    m_db->Execute("INSERT INTO CompositionGroups (DatasetID) VALUES (1)");
    m_db->Execute("INSERT INTO CompositionGroups (DatasetID) VALUES (2)");
    m_db->Execute("INSERT INTO PeakList (PeakGroupID) VALUES (1)");
    m_db->Execute("INSERT INTO PeakList (PeakGroupID) VALUES (2)");
    // Constraint 1 belongs to peak 2 and constraint 2 to peak 1. The crossed order makes the
    // expected constraint key differ from the peak key, so a query that returned or compared the
    // wrong column would fail.
    m_db->Execute("INSERT INTO PeakFitConstraints (PeakID) VALUES (2)");
    m_db->Execute("INSERT INTO PeakFitConstraints (PeakID) VALUES (1)");
    // Each string is a parent key and an annotation type: type 0 hangs on a spectrum and type 1 on
    // a peak. Annotations 1 and 5 sit on spectra 1 and 4, annotation 3 on peak 1, and annotations
    // 2 and 4 on the obsolete spectrum 2 and its peak.
    for (const char* row : {"1, 0", "2, 0", "1, 1", "2, 1", "4, 0"})
        m_db->Execute(std::string("INSERT INTO Annotations (Parent, annotationtype) VALUES (") +
                      row + ")");

    for (const char* name : {"qrytbldatasets", "qrytblrawdatasets"}) {
        auto query = m_db->QueryDefs()(name);
        query->Parameters()("pparm")->SetValue(com::Variant("p"));
        query->Parameters()("eparm")->SetValue(com::Variant("e"));
        EXPECT_EQ(keysOf(*query->OpenRecordset(dao::dbOpenDynaset, 3), "ID"),
                  (std::vector<LONG>{1, 4}))
            << name;
    }
    // The raw group, peak and constraint queries must come back empty because only the reduced
    // tables were filled. Annotations share one table for both kinds, so raw spectra 1 and 4 also
    // find annotations 1 and 5, while annotation 3 drops out because no raw peak exists.
    const struct {
        const char* query;
        const char* key;
        std::vector<LONG> keys;
    } children[] = {{"qryCompGroups", "CompositionGroupID", {1}},
                    {"qrytblPeakList", "PeakID", {1}},
                    {"qrytblPeakFitconstraints", "constraintid", {2}},
                    {"qryDataSetAnnotations", "annotationid", {1, 3, 5}},
                    {"qryRawCompGroups", "CompositionGroupID", {}},
                    {"qrytblrawPeakList", "PeakID", {}},
                    {"qrytblrawPeakFitconstraints", "constraintid", {}},
                    {"qryRawDataSetAnnotations", "annotationid", {1, 5}}};
    for (const auto& c : children)
        EXPECT_EQ(keysOf(*m_db->OpenRecordset(c.query, 0, 3), c.key), c.keys) << c.query;
}

TEST_F(GeneratedTemplateTest, TheRawExperimentDeletionTakesOnlyThatPairsRawRows) {
    // Rows 1 and 2 are the pair to delete, the second of them obsolete; rows 3 and 4 each share
    // only one name with it and must survive.
    insertDatasets(*m_db,
                   {"'P', 'E', False", "'P', 'E', True", "'P', 'E2', False", "'P2', 'E', False"});
    auto query = m_db->QueryDefs()("qryDelRawExperiment");
    ASSERT_EQ(query->Parameters().Count(), 2);
    query->Parameters()("pparm")->SetValue(com::Variant("p"));
    query->Parameters()("eparm")->SetValue(com::Variant("e"));
    query->Execute();
    EXPECT_EQ(query->RecordsAffected(), 2) << "obsolete rows of the pair too, names without case";
    EXPECT_EQ(keysOf(*m_db->OpenRecordset("SELECT ID FROM RawDataSets ORDER BY ID"), "ID"),
              (std::vector<LONG>{3, 4}));
    // DataSets holds the same rows, so its four untouched keys prove that the deletion stays
    // within the raw table.
    EXPECT_EQ(keysOf(*m_db->OpenRecordset("SELECT ID FROM DataSets ORDER BY ID"), "ID"),
              (std::vector<LONG>{1, 2, 3, 4}));
}

// Two saved recipe copies with lines, and raw spectra naming them.
void insertSavedRecipes(dao::Database& db) {
    // Copies 1 and 2. The comments differ so that a reader of one copy can tell which row it got.
    db.Execute("INSERT INTO tblSavedExperiment ([CProject Name], [CExperiment Name], CComment) "
               "VALUES ('P', 'E', 'first')");
    db.Execute("INSERT INTO tblSavedExperiment ([CProject Name], [CExperiment Name], CComment) "
               "VALUES ('P', 'E2', 'second')");
    for (const char* link : {"1", "2", "1"})
        db.Execute(std::string("INSERT INTO tblSavedExpList (ExperimentLink) VALUES (") + link +
                   ")");
    // Raw documents 1 to 3; the first has two spectra naming its copy.
    for (const char* row : {"'P', 'E'", "'P', 'E2'", "'Q', 'E'"})
        db.Execute(std::string("INSERT INTO RawtblDoc (Project, Experiment) VALUES (") + row + ")");
    // Each string is the raw document, project, experiment and recipe copy. Document 3 of project
    // Q names copy 1 although that copy was saved for P, so listing by project has to filter on
    // the document's names and not on the copy's.
    for (const char* row :
         {"1, 'P', 'E', 1", "1, 'P', 'E', 1", "2, 'P', 'E2', 2", "3, 'Q', 'E', 1"})
        db.Execute(std::string("INSERT INTO RawDataSets (DocID, [Project Name], [Experiment "
                               "Name], ScriptCopyID) VALUES (") +
                   row + ")");
}

TEST_F(GeneratedTemplateTest, TheSavedRecipeQueriesTakeTheirParametersAndGiveTheirRows) {
    insertSavedRecipes(*m_db);
    // One run of a stored query: the parameters to set, the column to collect and the keys
    // expected. Asking for copy 7, which does not exist, must give no rows rather than an error.
    // Project p gives copies 1 and 2 once each, although two spectra of document 1 name copy 1.
    const struct {
        const char* query;
        std::vector<std::pair<const char*, com::Variant>> parameters;
        const char* key;
        std::vector<LONG> keys;
    } cases[] = {
        {"qrySaveExperimentbyID", {{"eparm", com::Variant(LONG(2))}}, "ID", {2}},
        {"qrySaveExperimentbyID", {{"eparm", com::Variant(LONG(7))}}, "ID", {}},
        {"qrytblsavedExperimentOnly", {}, "ID", {1, 2}},
        {"qrySaveExplistbyLink", {{"eparm", com::Variant(LONG(1))}}, "ID", {1, 3}},
        {"qrytblSavedExpList", {}, "ID", {1, 2, 3}},
        {"qryListSavedScriptsfromDoc", {{"pparm", com::Variant("p")}}, "ScriptCopyID", {1, 2}},
        {"qryListSavedScriptsfromDocExp",
         {{"pparm", com::Variant("P")}, {"eparm", com::Variant("e2")}},
         "ScriptCopyID",
         {2}},
    };
    for (const auto& c : cases) {
        auto query = m_db->QueryDefs()(c.query);
        // A wrong parameter count stops the test here, before values are set by name.
        ASSERT_EQ(query->Parameters().Count(), static_cast<int32_t>(c.parameters.size()))
            << c.query;
        for (const auto& [parameter, value] : c.parameters)
            query->Parameters()(parameter)->SetValue(value);
        EXPECT_EQ(keysOf(*query->OpenRecordset(dao::dbOpenDynaset), c.key), c.keys) << c.query;
    }
    auto copy = m_db->QueryDefs()("qrySaveExperimentbyID");
    copy->Parameters()("eparm")->SetValue(com::Variant(LONG(1)));
    auto row = copy->OpenRecordset(dao::dbOpenDynaset);
    // The columns are asked for in lower case although they were inserted in mixed case, so field
    // lookup has to ignore case.
    EXPECT_EQ(row->Fields()("cproject name")->Value().toString(), "P");
    EXPECT_EQ(row->Fields()("cexperiment name")->Value().toString(), "E");
    EXPECT_EQ(row->Fields()("ccomment")->Value().toString(), "first");
}

TEST_F(GeneratedTemplateTest, RowsAreAppendedAndDeletedThroughTheListQueries) {
    insertSavedRecipes(*m_db);
    auto copies = m_db->OpenRecordset("qrytblsavedExperimentOnly", dao::dbOpenDynaset);
    copies->AddNew();
    // The new key can be read as soon as AddNew has run and before Update stores the row. Two
    // copies exist already, so it is 3.
    const LONG key = copies->Fields()("ID")->Value().toLong();
    copies->Update();
    EXPECT_EQ(key, 3);
    auto lines = m_db->OpenRecordset("qrytblSavedExpList", dao::dbOpenDynaset);
    lines->AddNew();
    lines->Fields()("experimentlink")->SetValue(com::Variant(key));
    lines->Update();

    auto list = m_db->QueryDefs()("qryListSavedScriptsfromDoc");
    list->Parameters()("pparm")->SetValue(com::Variant("Q"));
    auto rows = list->OpenRecordset(dao::dbOpenDynaset);
    // A freshly opened recordset stands on its first row, which for project Q is its single
    // document, number 3.
    rows->Delete();
    EXPECT_EQ(keysOf(*m_db->OpenRecordset("SELECT DocID FROM RawtblDoc ORDER BY DocID"), "DocID"),
              (std::vector<LONG>{1, 2}))
        << "a row of the list is a raw document";

    auto linked = m_db->QueryDefs()("qrySaveExplistbyLink");
    linked->Parameters()("eparm")->SetValue(com::Variant(key));
    EXPECT_EQ(keysOf(*linked->OpenRecordset(dao::dbOpenDynaset), "ID"), (std::vector<LONG>{4}));
}

TEST_F(GeneratedTemplateTest, TheReducedExperimentDeletionTakesOnlyThatPairsReducedRows) {
    // Spectra with DocID 1 need this analysis to exist, because the relation rejects an unknown
    // one.
    m_db->Execute("INSERT INTO tblDoc (DocName) VALUES ('DataReduction1')");
    // Rows 1 and 3 are the same pair in different case and both go; row 2 is another experiment
    // and stays.
    for (const char* row : {"'P', 'E'", "'P', 'E2'", "'p', 'e'"})
        m_db->Execute(std::string("INSERT INTO DataSets (DocID, [Project Name], [Experiment "
                                  "Name]) VALUES (1, ") +
                      row + ")");
    m_db->Execute("INSERT INTO RawDataSets ([Project Name], [Experiment Name]) VALUES ('P', 'E')");
    auto query = m_db->QueryDefs()("qryDelExperiment");
    ASSERT_EQ(query->Parameters().Count(), 2);
    query->Parameters()("pparm")->SetValue(com::Variant("P"));
    query->Parameters()("eparm")->SetValue(com::Variant("E"));
    query->Execute();
    EXPECT_EQ(keysOf(*m_db->OpenRecordset("SELECT ID FROM DataSets ORDER BY ID"), "ID"),
              (std::vector<LONG>{2}));
    // A raw spectrum with the very same names must survive, since this query is meant for reduced
    // rows.
    EXPECT_EQ(keysOf(*m_db->OpenRecordset("SELECT ID FROM RawDataSets ORDER BY ID"), "ID"),
              (std::vector<LONG>{1}));
}

TEST_F(GeneratedTemplateTest, TheProjectListingsGiveOneRowPerPairOrderedByProject) {
    // The same five rows go into both tables, so both listings have to give the same answer.
    // DataSets also needs an analysis to point to, hence DocID 1 there and 0 for raw rows.
    for (const char* table : {"RawDataSets", "DataSets"}) {
        if (std::string(table) == "DataSets")
            m_db->Execute("INSERT INTO tblDoc (DocName) VALUES ('DataReduction1')");
        const std::string doc = std::string(table) == "DataSets" ? "1" : "0";
        for (const char* row :
             {"'B', 'E1', 'one', False", "'A', Null, 'bare', False", "'B', 'E1', 'one', False",
              "'A', 'E2', 'two', False", "'C', 'E3', 'gone', True"})
            m_db->Execute(std::string("INSERT INTO ") + table +
                          " (DocID, [Project Name], [Experiment Name], [Experiment Comment], "
                          "obsolete) VALUES (" +
                          doc + ", " + row + ")");
    }
    for (const char* name : {"qryListRawProjects", "qryListProjects"}) {
        auto rows = m_db->OpenRecordset(name, dao::dbOpenSnapshot);
        std::vector<std::string> seen;
        for (; !rows->Eof(); rows->MoveNext()) {
            const com::Variant experiment = rows->Fields()("experiment name")->Value();
            // A Null experiment is shown as a dash, so that Null and empty text give different
            // strings.
            seen.push_back(rows->Fields()("project name")->Value().toString() + "/" +
                           (experiment.vt == VT_NULL ? "-" : experiment.toString()) + "/" +
                           rows->Fields()("Experiment Comment")->Value().toString() + "/" +
                           rows->Fields()("firstofID")->Value().toString());
        }
        // Rows 1 and 3 repeat B/E1 and fold into one line that carries the first key, 1. Row 5 is
        // obsolete and project C disappears. Within project A the row without an experiment comes
        // before E2.
        EXPECT_EQ(seen, (std::vector<std::string>{"A/-/bare/2", "A/E2/two/4", "B/E1/one/1"}))
            << name;
    }
}

TEST_F(GeneratedTemplateTest, TheLayoutsRulesHold) {
    // A peak line label such as "Fe 2p3/2" fits.
    m_db->Execute("INSERT INTO PeakList (XpsLine) VALUES ('Fe 2p3/2')");
    m_db->Execute("INSERT INTO RawPeakList (XpsLine) VALUES ('Fe 2p3/2')");
    // A raw spectrum that belongs to no raw document yet, and a detached analysis spectrum.
    m_db->Execute("INSERT INTO RawDataSets (DocID, obsolete) VALUES (0, False)");
    m_db->Execute("INSERT INTO DataSets (DocID) VALUES (Null)");
    // Null means a spectrum without an analysis and is accepted, but 0 is taken as a real
    // reference and refused, because tblDoc has no such row.
    EXPECT_EQ(daoError([&] { m_db->Execute("INSERT INTO DataSets (DocID) VALUES (0)"); }),
              dao::errRelatedRecordRequired);
    // Deleting an analysis deletes its spectra, and nothing below them.
    m_db->Execute("INSERT INTO tblDoc (DocName) VALUES ('DataReduction1')");
    m_db->Execute("INSERT INTO DataSets (DocID, name) VALUES (1, 'C 1s')");
    m_db->Execute("INSERT INTO CompositionGroups (DatasetID) VALUES (2)");
    m_db->Execute("DELETE FROM tblDoc WHERE DocID = 1");
    // The one spectrum left is the detached one inserted with a Null DocID; deleting the analysis
    // removed the spectrum that pointed to it.
    auto left = m_db->OpenRecordset("SELECT count(*) AS n FROM DataSets");
    EXPECT_EQ(left->Fields()("n")->Value().toLong(), 1);
    // The database has no relation from DataSets to CompositionGroups, so the group row stays.
    // Code that removes an analysis must delete such rows itself.
    auto groups = m_db->OpenRecordset("SELECT count(*) AS n FROM CompositionGroups");
    EXPECT_EQ(groups->Fields()("n")->Value().toLong(), 1);
    // One saved position per raw document.
    m_db->Execute("INSERT INTO tblSavedPositions (DocId, Id) VALUES (1, 1)");
    // The second row has a different Id but the same DocId, so the refusal shows that the key is
    // on DocId alone.
    EXPECT_EQ(
        daoError([&] { m_db->Execute("INSERT INTO tblSavedPositions (DocId, Id) VALUES (1, 2)"); }),
        dao::errDuplicateKey);
    // Names are found whatever their letter case.
    m_db->Execute("UPDATE RawDatasets SET [project name] = 'P' WHERE docid = 0");
}

TEST_F(GeneratedTemplateTest, APersonCanReadItWithTheSqliteShell) {
    // Closed first, because another process reads the file next.
    m_db->Close();
    // The path is in single quotes and the statement in double quotes, since the SQL itself
    // contains single quotes. Error output is dropped so that an absent shell does not clutter the
    // test log.
    const std::string command =
        "sqlite3 '" + (m_dir / "Project.mdb").string() +
        "' \"SELECT name FROM sqlite_master WHERE type = 'table' AND name = "
        "'RawtblDoc'\" 2>/dev/null";
    FILE* shell = popen(command.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    // Zeroed, so that line is a valid empty string when nothing is read and the comparison below
    // fails cleanly.
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, shell) != nullptr;
    const int status = pclose(shell);
    // Only a failing status without output counts as a missing shell. A run that succeeds but
    // prints nothing goes on to the comparison and fails there.
    if (status != 0 && !read)
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    // fgets keeps the newline, so it is part of the expected text.
    EXPECT_STREQ(line, "RawtblDoc\n");
}

TEST(TemplateDatabase, CreateReplacesAnOldFileWithACompleteOne) {
    testsupport::TempDir dir;
    const std::string path = (dir / TemplateDatabase::fileName).string();
    {
        // Plain text that is no database: if Create opened or extended the old file instead of
        // replacing it, opening the result below would fail.
        std::FILE* old = std::fopen(path.c_str(), "w");
        std::fputs("old", old);
        std::fclose(old);
    }
    TemplateDatabase::Create(path);
    auto db = dao::DBEngine::instance().OpenDatabase(path);
    EXPECT_EQ(db->TableDefs().Count(), static_cast<int32_t>(projectSchema().tables.size()));
    // No file with the .partial suffix may remain beside the finished one.
    EXPECT_FALSE(fs::exists(path + ".partial"));
}

} // namespace
} // namespace serialize::schema
