// The saved recipe copy under new names (its row and its lines, linked to the new row), a copy
// that is not there, and the members of the raw save without a bound view.
#include "Viewer/docpanel/tests/SavedRecipes.h"
#include "platform/vb/Conversions.h"

namespace {

using savedrecipes::BoundPanelTest;
using savedrecipes::SavedRecipeTest;

class SaveRawTest : public SavedRecipeTest {};
class SaveInPlaceTest : public BoundPanelTest {};

const char* const OverwriteQuestion = "You have chosen a name that is already in use.  Do you "
                                      "want to continue and overwrite the existing data?";

TEST_F(SaveRawTest, TheCopyTakesTheNewNamesAndOneLinePerLineOfTheOld) {
    insert({{"P", "E1", "old", 2}, {"Q", "E9", "other", 1}}, {});
    m_panel->CopySavedScript(1, path(), "P2", "E2", "new comment");
    auto rows = db().OpenRecordset(
        "SELECT ID, [CProject Name] AS p, [CExperiment Name] AS e, CComment AS c FROM "
        "tblSavedExperiment ORDER BY ID");
    std::vector<std::string> seen;
    for (; !rows->Eof(); rows->MoveNext())
        seen.push_back(rows->Fields()("ID")->Value().toString() + ":" +
                       rows->Fields()("p")->Value().toString() + "/" +
                       rows->Fields()("e")->Value().toString() + "/" +
                       rows->Fields()("c")->Value().toString());
    EXPECT_EQ(seen,
              (std::vector<std::string>{"1:P/E1/old", "2:Q/E9/other", "3:P2/E2/new comment"}));
    EXPECT_EQ(column("SELECT ExperimentLink FROM tblSavedExpList ORDER BY ID", "ExperimentLink"),
              (std::vector<LONG>{1, 1, 2, 3, 3}));
}

TEST_F(SaveRawTest, AMissingCopyOrDatabaseWritesNothing) {
    insert({{"P", "E1", "old", 1}}, {});
    m_panel->CopySavedScript(7, path(), "P2", "E2", "c");
    m_panel->CopySavedScript(1, (m_dir / "missing.mdb").string(), "P2", "E2", "c");
    EXPECT_EQ(copyKeys(), (std::vector<LONG>{1}));
    EXPECT_EQ(column("SELECT ID FROM tblSavedExpList", "ID"), (std::vector<LONG>{1}));
}

// Without a view there is no document: the save stops at once and the let has nothing to store
// the key in, so the database keeps what it has and the get still answers -1.
TEST_F(SaveRawTest, WithoutAViewThereIsNoCopyAndNothingToSave) {
    insert({{"P", "E1", "old", 1}}, {{"P", "E1", "1"}});
    EXPECT_EQ(m_panel->scriptCopyID(), -1);
    EXPECT_FALSE(m_panel->prevCurDocExist());
    m_panel->saveCurrentDoc();
    m_panel->setScriptCopyID(5);
    EXPECT_EQ(m_panel->scriptCopyID(), -1);
    EXPECT_EQ(copyKeys(), (std::vector<LONG>{1}));
    EXPECT_EQ(rawSpectrumKeys(), (std::vector<LONG>{1}));
    EXPECT_EQ(column("SELECT ScriptCopyID FROM RawDataSets", "ScriptCopyID"),
              (std::vector<LONG>{1}));
}

TEST_F(SaveInPlaceTest, NamesMatchingTheCopyRemoveTheStoredExperimentOfTheirKind) {
    struct Case {
        const char* prefix;
        const char* table;
        const char* other;
    };
    for (const Case c :
         {Case{"Raw", "RawDataSets", "DataSets"}, Case{"", "DataSets", "RawDataSets"}}) {
        db().Execute("DELETE FROM RawDataSets");
        db().Execute("DELETE FROM DataSets");
        insert({{"P", "E", "c", 1}}, {});
        storeSpectra(c.table, "P", "E", 2);
        storeSpectra(c.table, "P", "E2", 1);
        storeSpectra(c.other, "P", "E", 1);
        m_panel->setDocMode(c.prefix);
        document(path(), "p", "e", 1);
        m_panel->saveCurrentDoc();
        EXPECT_EQ(count(c.table), 1) << c.table;
        EXPECT_EQ(count(c.other), 1) << c.table;
        EXPECT_TRUE(m_boxes->questions().empty());
    }
}

TEST_F(SaveInPlaceTest, ACopyWhoseRowIsGoneCountsAsMatching) {
    storeSpectra("RawDataSets", "P", "E", 2);
    m_panel->setDocMode("Raw");
    document(path(), "P", "E", 9);
    m_panel->saveCurrentDoc();
    EXPECT_EQ(count("RawDataSets"), 0);
}

// New names that no stored raw experiment has: no question, and the stored spectra of other
// names stay.
TEST_F(SaveInPlaceTest, NewNamesDuplicateTheCopyAndWriteNothingElse) {
    insert({{"P", "E", "old", 2}}, {});
    storeSpectra("RawDataSets", "P2", "E3", 1);
    m_panel->setDocMode("Raw");
    const auto doc = document(path(), "P2", "E2", 1, "renamed");
    m_panel->saveCurrentDoc();
    EXPECT_TRUE(m_boxes->questions().empty());
    EXPECT_EQ(copyKeys(), (std::vector<LONG>{1, 2}));
    EXPECT_EQ(column("SELECT ExperimentLink FROM tblSavedExpList ORDER BY ID", "ExperimentLink"),
              (std::vector<LONG>{1, 1, 2, 2}));
    EXPECT_EQ(count("RawDataSets"), 1);
    EXPECT_EQ(m_panel->scriptCopyID(), 1) << "the document keeps its former copy";
}

TEST_F(SaveInPlaceTest, NewNamesInUseAskFirstAndNoChangesNothing) {
    insert({{"P", "E", "old", 1}}, {});
    storeSpectra("RawDataSets", "P2", "E2", 1);
    m_panel->setDocMode("Raw");
    document(path(), "P2", "E2", 1);
    m_boxes->push(ui::Answer::No);
    m_panel->saveCurrentDoc();
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text, OverwriteQuestion);
    EXPECT_EQ(m_boxes->questions()[0].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(m_boxes->questions()[0].icon, ui::Icon::None);
    EXPECT_EQ(copyKeys(), (std::vector<LONG>{1}));
    m_boxes->push(ui::Answer::Yes);
    m_panel->saveCurrentDoc();
    EXPECT_EQ(copyKeys(), (std::vector<LONG>{1, 2}));
    EXPECT_EQ(count("RawDataSets"), 1) << "the copy's path removes no stored experiment";
}

// The let stores the key in the document and in every stored spectrum of the raw experiment,
// where the loaders read it back.
TEST_F(SaveInPlaceTest, TheCopyKeyIsStoredInTheDocumentAndTheDatabase) {
    storeSpectra("RawDataSets", "P", "E", 2);
    storeSpectra("RawDataSets", "P", "Other", 1);
    document(path(), "P", "E");
    EXPECT_EQ(m_panel->scriptCopyID(), -1);
    m_panel->setScriptCopyID(7);
    EXPECT_EQ(m_panel->scriptCopyID(), 7);
    m_db.reset(); // read what the let wrote
    EXPECT_EQ(column("SELECT ID FROM RawDataSets WHERE ScriptCopyID = 7", "ID"),
              (std::vector<LONG>{1, 2}));
    EXPECT_TRUE(column("SELECT ID FROM RawDataSets WHERE ScriptCopyID Is Null", "ID") ==
                std::vector<LONG>{3});

    // The fixture's rows hold no counts: the loader reads the header, then offers to go on past
    // the first unreadable scan, which No declines.
    com::ComPtr<IEDoc> loaded = com::createInstance<IEDoc>(std::string("MirlReduce.EDoc"));
    m_boxes->push(ui::Answer::No);
    LoadSaveDoc::LoadRawDocument(view(), loaded, path(), "P", "E");
    EXPECT_EQ(m_boxes->questions().size(), 1u);
    com::ComPtr<IPropertyList> properties;
    com::check(loaded->get_Properties(properties.put()));
    com::Variant key;
    com::check(properties->get_Item(com::Variant("ScriptCopyID"), key.out()));
    EXPECT_EQ(vb::CStr(key), "7") << "the key read back with the experiment";

    document("", "P", "E2", 3);
    m_panel->setScriptCopyID(8);
    EXPECT_EQ(m_panel->scriptCopyID(), 8);
}

TEST_F(SaveInPlaceTest, TheEarlierExistenceTestReadsTheNamesFromTheBoxes) {
    storeSpectra("RawDataSets", "Box", "Name", 1);
    document(path(), "P", "E");
    EXPECT_FALSE(m_panel->prevCurDocExist());
    m_panel->setProjectName("Box");
    m_panel->setExpName("Name");
    EXPECT_TRUE(m_panel->prevCurDocExist());
    document("", "Box", "Name");
    EXPECT_FALSE(m_panel->prevCurDocExist());
}

} // namespace
