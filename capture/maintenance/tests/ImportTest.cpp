/*
 * Runs the import dialog's rules against real database files: a source filled with known
 * experiments and an empty target that the fake main window has open. A typical test queues the
 * answers for the file boxes, loads the source, marks nodes of the tree by index and calls Copy.
 * It then reads the target back through a connection of its own, so it sees what was stored and
 * not what the rules report. The names carry apostrophes, brackets and percent signs throughout,
 * so wrong quoting in a query would show up as missing or extra rows.
 */
#include "capture/maintenance/ImportDlg.h"
#include "capture/schema/CaptureQueries.h"
#include "capture/testsupport/CaptureFixture.h"
#include "capture/testsupport/FakeMainWindow.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using capture::maintenance::ImportDlgRules;

// Names with apostrophes, brackets and percent signs, in the files' names too.
const char* const lab = "Lab's [A] 50%";
const char* const other = "Other [B]";

class ImportTest : public capturetest::CaptureFixture {
protected:
    ImportTest() {
        auto source = capturetest::makeProject(m_sourcePath);
        addExperiment(*source, lab, "Au 4f 'fine'", 4);
        // Four experiments of one line each, beside the single one of four lines above, so that
        // the line counts tell the two projects apart in the results.
        for (int i = 1; i <= 4; ++i)
            addExperiment(*source, other, "Run " + std::to_string(i) + " 100%", 1);
        // A stored query of the source that the import must not run.
        source->CreateQueryDef("qryprojects", "SELECT 'Evil' AS [project name], 'X' AS "
                                              "[experiment name], 999 AS ID");
        source->Close();
        capturetest::makeProject(m_targetPath)->Close();
        m_main.open(m_targetPath.string());
    }

    void addExperiment(dao::Database& db, const std::string& project, const std::string& name,
                       int lines) {
        auto headers = db.OpenRecordset("tblExperiment", dao::dbOpenTable);
        headers->AddNew();
        headers->Fields()("project name")->SetValue(com::Variant(project));
        headers->Fields()("experiment name")->SetValue(com::Variant(name));
        headers->Fields()("experiment desc")->SetValue(com::Variant("desc of " + name));
        // The engine gives the new record its ID at AddNew. It is read before Update, because
        // after Update the added record is no longer the current one.
        const com::Variant id = headers->Fields()("ID")->Value();
        headers->Update();
        auto rows = db.OpenRecordset("tblExpList", dao::dbOpenTable);
        for (int i = 1; i <= lines; ++i) {
            rows->AddNew();
            rows->Fields()("experimentlink")->SetValue(id);
            rows->Fields()("Sort")->SetValue(com::Variant(LONG(i)));
            rows->Fields()("FuncType")->SetValue(com::Variant("Survey"));
            rows->Fields()("ov1")->SetValue(com::Variant(name + " " + std::to_string(i)));
            rows->Update();
        }
    }

    // Loads the dialog on the source.
    ImportDlgRules& load() {
        // The answer must be queued before Load, which asks for the file while it runs.
        m_boxes->pushFile(m_sourcePath.string());
        EXPECT_TRUE(m_rules.Load());
        return m_rules;
    }
    int32_t node(const std::string& text) const {
        // The first three characters are the mark shown before the name, "(-)" on an unmarked
        // node, so "(-)Evil" would be found as "Evil". The result is an index into Nodes(), the
        // number ToggleMark takes.
        for (std::size_t i = 0; i < m_rules.Nodes().size(); ++i)
            if (m_rules.Nodes()[i].text.substr(3) == text)
                return int32_t(i);
        return -1;
    }
    // The target's experiments as "project/name:lines".
    std::vector<std::string> targetExperiments() {
        auto db = dao::DBEngine::instance().OpenDatabase(m_targetPath.string());
        std::vector<std::string> result;
        // Sorting by ID lists the experiments in the order they were added, so the expected
        // vectors also fix the order of copying.
        auto headers =
            db->OpenRecordset("SELECT * FROM tblExperiment ORDER BY ID", dao::dbOpenSnapshot);
        for (; !headers->Eof(); headers->MoveNext()) {
            auto lines = capture::schema::OpenQuery(*db, "qryExplistByExperiment",
                                                    {{"eparm", headers->Fields()("ID")->Value()}});
            // The lines are counted by walking them, since a DAO snapshot's record count covers
            // just the rows visited so far.
            int n = 0;
            for (; !lines->Eof(); lines->MoveNext())
                ++n;
            result.push_back(headers->Fields()("project name")->Value().toString() + "/" +
                             headers->Fields()("experiment name")->Value().toString() + ":" +
                             std::to_string(n));
        }
        return result;
    }

    // These initialisers run after the base class has set m_dir and before the constructor's body,
    // which already needs both paths.
    fs::path m_sourcePath = m_dir / "O'Brien [2] 100%.mdb";
    fs::path m_targetPath = m_dir / "Target's [1].mdb";
    capturetest::FakeMainWindow m_main;
    ImportDlgRules m_rules;
};

TEST_F(ImportTest, TheTreeListsTheSourcesBaseTablesNotItsStoredQuery) {
    load();
    // Two projects, one experiment under the first and four under the second make 7. The check is
    // an ASSERT because the lines below index into the list.
    ASSERT_EQ(m_rules.Nodes().size(), 7u);
    EXPECT_EQ(m_rules.Nodes()[0].text, std::string("(-)") + lab);
    EXPECT_EQ(m_rules.Nodes()[0].key, std::string("P") + lab);
    EXPECT_EQ(m_rules.Nodes()[1].text, "(-)Au 4f 'fine'");
    // The parent is an index into the same list: node 0 is the project of node 1.
    EXPECT_EQ(m_rules.Nodes()[1].parent, 0);
    EXPECT_EQ(m_rules.Nodes()[2].text, std::string("(-)") + other);
    // Run in place of the table, the stored query would have returned one row whose project is
    // "Evil".
    EXPECT_EQ(node("Evil"), -1);
    m_rules.ToggleMark(1);
    EXPECT_TRUE(m_rules.Nodes()[1].marked());
    m_rules.ToggleMark(1);
    EXPECT_FALSE(m_rules.Nodes()[1].marked());
}

TEST_F(ImportTest, AMarkedProjectBringsAllOrTheMarkedOfItsExperimentsWithTheirLists) {
    load();
    // This project is marked with none of its experiments, so all of them come. The next one has
    // two of its four marked, and just those two come.
    m_rules.ToggleMark(node(lab));
    m_rules.ToggleMark(node(other));
    m_rules.ToggleMark(node("Run 2 100%"));
    m_rules.ToggleMark(node("Run 4 100%"));
    ASSERT_TRUE(m_rules.Copy());
    EXPECT_EQ(targetExperiments(),
              (std::vector<std::string>{std::string(lab) + "/Au 4f 'fine':4",
                                        std::string(other) + "/Run 2 100%:1",
                                        std::string(other) + "/Run 4 100%:1"}));
    // The whole list of calls is compared, so the order counts and a further call would fail:
    // first the project is loaded again, then the list is filled.
    EXPECT_EQ(m_main.calls,
              (std::vector<std::string>{"LoadProject " + m_targetPath.string(), "FillList"}));
    auto db = dao::DBEngine::instance().OpenDatabase(m_targetPath.string());
    auto lines = db->OpenRecordset("SELECT ov1 FROM tblExpList ORDER BY ID", dao::dbOpenSnapshot);
    EXPECT_EQ(lines->Fields()(0)->Value().toString(), "Au 4f 'fine' 1");
}

TEST_F(ImportTest, ASingleExperimentGoesUnderTheProjectSelectedInTheMainWindow) {
    load();
    m_rules.ToggleMark(node("Run 3 100%"));
    ASSERT_TRUE(m_rules.Copy());
    // Copy still returns true here, so its result alone does not tell whether anything was
    // written.
    EXPECT_TRUE(targetExperiments().empty()) << "nothing selected: nothing copied";

    load();
    m_main.selectedProject = "Mine 'x' [1]";
    // The mark set on this node in the first round must be gone after the second load, or this
    // toggle would clear it and nothing would be copied.
    m_rules.ToggleMark(node("Run 3 100%"));
    ASSERT_TRUE(m_rules.Copy());
    EXPECT_EQ(targetExperiments(), (std::vector<std::string>{"Mine 'x' [1]/Run 3 100%:1"}));
}

TEST_F(ImportTest, ASourceFieldTheTargetLacksIsReportedBeforeAnythingIsCopied) {
    {
        // The block closes this connection before the dialog opens the same file.
        auto source = dao::DBEngine::instance().OpenDatabase(m_sourcePath.string());
        auto lines = source->TableDefs()("tblExpList");
        lines->Fields().Append(lines->CreateField("Extra", dao::dbText, 20));
    }
    load();
    m_rules.ToggleMark(node(lab));
    // The extra field is in the lines' table, yet no header may have been written either. The
    // check therefore has to cover the tables before the first record is added.
    EXPECT_FALSE(m_rules.Copy());
    EXPECT_NE(boxes().back().find("tblExpList.Extra"), std::string::npos);
    EXPECT_TRUE(targetExperiments().empty());
}

TEST_F(ImportTest, TheFileChoiceIsCheckedAndTheSourceIsOnlyRead) {
    m_boxes->pushFile(std::nullopt); // cancelled: the name stays "*.mdb"
    EXPECT_FALSE(m_rules.Load());
    EXPECT_EQ(boxes().back(), capture::maintenance::InvalidFileMessage);

    const fs::path plain = m_dir / "plain.mdb";
    // A valid database without the project's tables: it can be opened, but not used as a source.
    dao::DBEngine::instance().CreateDatabase(plain.string())->Close();
    m_boxes->pushFile(plain.string());
    // The answers are used up in this order: the plain file is refused, Yes asks for another file,
    // and the second choice is the real source.
    m_boxes->push(ui::Answer::Yes);
    m_boxes->pushFile(m_sourcePath.string());
    const auto before = fs::last_write_time(m_sourcePath);
    EXPECT_TRUE(m_rules.Load());
    EXPECT_EQ(m_boxes->questions()[1].text, capture::maintenance::CannotOpenQuestion);
    EXPECT_EQ(m_rules.SourcePath(), m_sourcePath.string());
    EXPECT_EQ(m_rules.Nodes().size(), 7u);
    EXPECT_EQ(fs::last_write_time(m_sourcePath), before);

    m_boxes->pushFile(plain.string());
    // No ends the load at once; no second file is queued for it.
    m_boxes->push(ui::Answer::No);
    EXPECT_FALSE(m_rules.Load());
}

TEST_F(ImportTest, PositionTablesAreListedAndTheMarkedOnesCopied) {
    {
        auto source = dao::DBEngine::instance().OpenDatabase(m_sourcePath.string());
        // Two rows share one table name and a third has another, so three rows must give two
        // nodes. The doubled apostrophe is SQL's way of writing one inside a quoted text.
        source->Execute("INSERT INTO tblPositionTabls (tableName, position, X) VALUES "
                        "('Wafer''s map', 'a', 1)");
        source->Execute("INSERT INTO tblPositionTabls (tableName, position, X) VALUES "
                        "('Wafer''s map', 'b', 2)");
        source->Execute("INSERT INTO tblPositionTabls (tableName, position) VALUES ('Other', 'c')");
    }
    capture::maintenance::ImportTablesRules tables;
    ASSERT_TRUE(tables.Open(m_sourcePath.string()));
    ASSERT_EQ(tables.Nodes().size(), 2u);
    // "Other" was inserted last but comes first, so the position in the list is not the order of
    // insertion.
    EXPECT_EQ(tables.Nodes()[1].text, "(-)Wafer's map");
    tables.ToggleMark(1);
    // Copy is given no target. The rows are expected in the project that the main window has open.
    ASSERT_TRUE(tables.Copy());
    auto db = dao::DBEngine::instance().OpenDatabase(m_targetPath.string());
    auto rows = db->OpenRecordset("SELECT Count(*) FROM tblPositionTabls WHERE tableName = "
                                  "'Wafer''s map'",
                                  dao::dbOpenSnapshot);
    EXPECT_EQ(rows->Fields()(0)->Value().toLong(), 2);
}

} // namespace
