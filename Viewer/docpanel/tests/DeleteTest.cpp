// Deleting the saved recipe copies of a project or an experiment with the rows that list them
// (one raw document each, which goes with its spectra): copies found by the key the rows carry,
// a key shared by two rows, rows without a key, and databases that cannot be used.
#include "Viewer/docpanel/tests/SavedRecipes.h"

#include <QLineEdit>

namespace {

using savedrecipes::BoundPanelTest;
using savedrecipes::SavedRecipeTest;

class DeleteTest : public SavedRecipeTest {};
class DeleteCurrentTest : public BoundPanelTest {};

TEST_F(DeleteTest, AnExperimentLosesItsCopiesAndItsListRowsOnly) {
    insert({{"P", "E1", "a", 2}, {"P", "E2", "b", 1}, {"Q", "E1", "c", 1}},
           {{"P", "E1", "1"}, {"P", "E2", "2"}, {"Q", "E1", "3"}});
    m_panel->killExperiment(path(), "p", "e1");
    EXPECT_EQ(copyKeys(), (std::vector<LONG>{2, 3}));
    EXPECT_EQ(rawSpectrumKeys(), (std::vector<LONG>{2, 3}));
    EXPECT_EQ(rawDocumentKeys(), (std::vector<LONG>{2, 3})) << "no raw document is left empty";
}

// A raw document of several spectra is one list row: its copy goes once, and the document with
// all its spectra.
TEST_F(DeleteTest, ADocumentOfSeveralSpectraIsOneRowAndGoesWhole) {
    insert({{"P", "E1", "a", 1}, {"P", "E2", "b", 1}}, {{"P", "E1", "1"}, {"P", "E2", "2"}});
    db().Execute("INSERT INTO RawDataSets (DocID, [Project Name], [Experiment Name], "
                 "ScriptCopyID) VALUES (1, 'P', 'E1', 1)");
    auto list = db().QueryDefs()("qryListSavedScriptsfromDoc");
    list->Parameters()("pparm")->SetValue(com::Variant("P"));
    std::vector<LONG> listed;
    for (auto rows = list->OpenRecordset(dao::dbOpenDynaset); !rows->Eof(); rows->MoveNext())
        listed.push_back(rows->Fields()("ScriptCopyID")->Value().toLong());
    EXPECT_EQ(listed, (std::vector<LONG>{1, 2})) << "one row per raw document";
    m_panel->killExperiment(path(), "P", "E1");
    EXPECT_EQ(copyKeys(), (std::vector<LONG>{2}));
    EXPECT_EQ(rawDocumentKeys(), (std::vector<LONG>{2}));
    EXPECT_EQ(rawSpectrumKeys(), (std::vector<LONG>{2}));
}

TEST_F(DeleteTest, AProjectsRowsSharingACopyDeleteItOnceAndAllGo) {
    insert({{"P", "E1", "a", 1}, {"Q", "E1", "b", 1}},
           {{"P", "E1", "1"}, {"P", "E2", "1"}, {"Q", "E1", "2"}});
    m_panel->killProject(path(), "P");
    EXPECT_EQ(copyKeys(), (std::vector<LONG>{2}));
    EXPECT_EQ(rawSpectrumKeys(), (std::vector<LONG>{3}));
}

TEST_F(DeleteTest, ARowWithoutAKeyEndsTheWalkThere) {
    insert({{"P", "E1", "a", 1}, {"P", "E3", "b", 1}},
           {{"P", "E1", "1"}, {"P", "E2", "Null"}, {"P", "E3", "2"}});
    m_panel->killProject(path(), "P");
    EXPECT_EQ(copyKeys(), (std::vector<LONG>{2}));
    EXPECT_EQ(rawSpectrumKeys(), (std::vector<LONG>{2, 3}));
}

TEST_F(DeleteTest, NothingListedOrNoUsableDatabaseDeletesNothing) {
    insert({{"P", "E1", "a", 1}}, {{"P", "E1", "1"}});
    m_panel->killExperiment(path(), "P", "Other");
    m_panel->killProject((m_dir / "missing.mdb").string(), "P");
    EXPECT_EQ(copyKeys(), (std::vector<LONG>{1}));
    EXPECT_EQ(rawSpectrumKeys(), (std::vector<LONG>{1}));
    // A copy that no longer exists: the row goes alone.
    db().Execute("DELETE FROM tblSavedExperiment");
    m_panel->killExperiment(path(), "P", "E1");
    EXPECT_TRUE(rawSpectrumKeys().empty());
}

// Without a view there is no current document: only the mark of a typed project name is cleared,
// and the database keeps its experiment.
TEST_F(DeleteTest, TheCurrentDocumentWithoutAViewIsLeftAlone) {
    insert({{"P", "E1", "a", 1}}, {{"P", "E1", "1"}});
    m_panel->ProjNameTxt().setText(QStringLiteral("P"));
    m_panel->ExpNameTxt().setText(QStringLiteral("E1"));
    ASSERT_TRUE(m_panel->projectEdited());
    m_panel->killCurrentDoc();
    EXPECT_FALSE(m_panel->projectEdited());
    EXPECT_EQ(rawDocumentKeys(), (std::vector<LONG>{1}));
    EXPECT_EQ(rawSpectrumKeys(), (std::vector<LONG>{1}));
    EXPECT_EQ(copyKeys(), (std::vector<LONG>{1}));
}

TEST_F(DeleteCurrentTest, TheBoxesNameTheRawExperimentTheViewDeletes) {
    storeSpectra("RawDataSets", "Box", "Name", 2);
    storeSpectra("RawDataSets", "P", "E", 1);
    db().Execute("INSERT INTO RawtblDoc (Project, Experiment) VALUES ('Box', 'Name')");
    document(path(), "P", "E");
    m_panel->setProjectName("Box");
    m_panel->setExpName("Name");
    m_panel->killCurrentDoc();
    EXPECT_EQ(count("RawDataSets"), 1);
    EXPECT_FALSE(m_panel->document()) << "the view was cleared";
}

TEST_F(DeleteCurrentTest, WithoutAPathTheHostsCurrentProjectIsUsed) {
    storeSpectra("RawDataSets", "P", "E", 2);
    auto host = viewertest::FakeDispatch::create();
    host->addProperty("CurrentProject", com::Variant(path()));
    host->answerAsForm();
    com::check(m_panel->put_miParent(host.get()));
    document("", "P", "E");
    m_panel->setProjectName("P");
    m_panel->setExpName("E");
    m_panel->killCurrentDoc();
    EXPECT_EQ(count("RawDataSets"), 0);
}

TEST_F(DeleteCurrentTest, AnExperimentWithAnalysesIsRefusedQuietly) {
    storeSpectra("RawDataSets", "P", "E", 1);
    db().Execute("INSERT INTO RawtblDoc (Project, Experiment) VALUES ('P', 'E')");
    db().Execute("INSERT INTO tblDoc (DocName, ParentID, Project, Experiment) VALUES "
                 "('DataReduction1', 1, 'P', 'E')");
    document(path(), "P", "E");
    m_panel->setProjectName("P");
    m_panel->setExpName("E");
    m_panel->killCurrentDoc();
    EXPECT_EQ(count("RawDataSets"), 1);
    EXPECT_TRUE(m_panel->document()) << "the view is not cleared";
    EXPECT_TRUE(m_boxes->questions().empty());
}

} // namespace
