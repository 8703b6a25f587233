// The overwrite protection of captured results after a start that an error refused: a position
// list that cannot be read (one that raises, one that the list reader refuses) and a check that
// fails leave everything captured in place, and the next start still asks before anything is
// deleted.
#include "capture/main/tests/MainWindowFixture.h"

#include <QPushButton>

namespace mainwindowtest {
namespace {

constexpr const char* WrongList =
    "The Position list is not correctly defined.  Please correct and retry.";

class OverwriteAfterErrorTest : public MainWindowTest {
protected:
    // Raw results captured under the names, as a run leaves them.
    void captured(const std::string& experiment) {
        const auto db = model().ProjectDb();
        ASSERT_TRUE(db);
        db->Execute("INSERT INTO RawtblDoc (DocName, DocPath, Project, Experiment) VALUES ('Raw "
                    "data', '" +
                    m_projectPath.string() + "', '" + Project + "', '" + experiment + "')");
        auto id = db->OpenRecordset("SELECT Max(DocID) FROM RawtblDoc", dao::dbOpenSnapshot);
        const std::string docId = vb::CStr(id->Fields()(0)->Value());
        db->Execute("INSERT INTO RawDataSets (DocID, obsolete, name, [Project Name], [Experiment "
                    "Name]) VALUES (" +
                    docId + ", False, 'Au 4f', '" + Project + "', '" + experiment + "')");
    }
    // The position list of the recipe's current row, as the operator types it.
    void setPositions(const std::string& list) {
        auto rows = model().ScriptObj().controls().ExpListRS->Recordset();
        rows->Edit();
        rows->Fields()("ov2")->SetValue(com::Variant(list));
        rows->Update();
    }
    void clickRun() {
        formstest::child<QPushButton>(*m_window, "RunBtn").click();
        QApplication::processEvents();
    }
    std::string lastQuestion() const {
        const auto questions = m_boxes->questions();
        return questions.empty() ? std::string() : questions.back().text;
    }
    void expectNothingStarted() {
        EXPECT_FALSE(model().ScriptObj().inscan);
        EXPECT_EQ(model().MainWindowState(), "ScriptEditing");
        EXPECT_EQ(com::getProperty(doc(), "Expname").toString(), Experiment)
            << "the panel shows the experiment's own name again";
    }
};

TEST_F(OverwriteAfterErrorTest, AnUnreadablePositionListIsRefusedAndTheNextStartStillAsks) {
    ASSERT_TRUE(load());
    chooseRecipe(TableRecipe);
    captured("Run 1:Pos1");
    captured("Run 1:Pos3");
    const std::vector<std::string> saved{"Run 1:Pos1", "Run 1:Pos3"};
    struct Case {
        const char* list;
        int boxes; // the list reader's own message, then the refusal
    };
    for (const Case& c : {Case{"3-1", 1}, Case{"1-", 1}, Case{"1,x", 1}, Case{"1,9", 2}}) {
        SCOPED_TRACE(c.list);
        setPositions(c.list);
        for (int i = 0; i < c.boxes; ++i)
            m_boxes->push(ui::Answer::Ok);
        const std::size_t before = m_boxes->questions().size();
        clickRun();
        EXPECT_EQ(m_boxes->questions().size(), before + std::size_t(c.boxes));
        EXPECT_EQ(lastQuestion(), WrongList);
        EXPECT_EQ(documents(), saved) << "nothing deleted";
        expectNothingStarted();
    }

    setPositions("1-3");
    m_boxes->push(ui::Answer::No);
    clickRun();
    EXPECT_EQ(lastQuestion(), "You are about to delete capture results for positions  1 3.  Do "
                              "you want to continue?");
    EXPECT_EQ(documents(), saved) << "No deletes nothing";
    expectNothingStarted();
}

TEST_F(OverwriteAfterErrorTest, AFailingCheckRefusesTheStartAndTheNextStartStillAsks) {
    ASSERT_TRUE(load());
    chooseRecipe(RegionRecipe);
    captured(Experiment);
    const std::vector<std::string> saved{Experiment};

    // The project database cannot tell what it holds under the names: the start is refused.
    const auto db = model().ProjectDb();
    const std::string sql = db->QueryDefs()("qryRawExperimentbyName")->SQL();
    db->QueryDefs().Delete("qryRawExperimentbyName");
    m_boxes->push(ui::Answer::Ok); // the error
    clickRun();
    EXPECT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(documents(), saved) << "nothing replaced on a failed check";
    expectNothingStarted();

    db->CreateQueryDef("qryRawExperimentbyName", sql);
    m_boxes->push(ui::Answer::No);
    clickRun();
    EXPECT_EQ(lastQuestion(), "You are about to delete capture results.  Do you want to continue?");
    EXPECT_EQ(documents(), saved);
    expectNothingStarted();
}

} // namespace
} // namespace mainwindowtest
