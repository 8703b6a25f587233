/*
 * Takes one recipe through its working life with a single script object and checks the outcome by
 * querying the databases. A recipe is a header in tblExperiment plus lines in tblExpList tied to
 * it by experimentlink; the library holds the stored form and the program database holds the
 * working copies. Each stage starts from the rows the previous one left, so the steps cannot be
 * reordered or split without rebuilding that state. Grid cells are checked next to table rows
 * because an edit must reach both.
 */
#include "capture/testsupport/RecipeFixture.h"

namespace {

using capturetest::RecipeFixture;

// The apostrophe would end a quoted SQL text, and brackets and percent act as wildcards in pattern
// matching, so a lookup that pasted this name into a statement or used it as a pattern would miss
// the recipe.
const char* const category = "Lab's [A] 50%";

class RecipeLifeTest : public RecipeFixture {};

// A recipe's whole life on real files: created in a library, loaded into the Normal copy, edited
// through the grid's change handling, saved, renamed, saved as into another project database,
// loaded back and run-copied, the rows of every database checked after each step.
TEST_F(RecipeLifeTest, ARecipeFromLibraryThroughEditsSavesRenameSaveAsAndRunCopy) {
    // Res# is the fifth pair, which is what the 5 in the last argument refers to: after the
    // template is taken, that cell is locked and P5 reads True. Scan Time is left empty here
    // because it is calculated.
    addTemplate("ResHi", "C 1s 'fine'",
                {{"CBE", "285"},
                 {"Wnd Width", "20"},
                 {"Spot Size", "300"},
                 {"Scans", "4"},
                 {"Res#", "1"},
                 {"Ev/Step", "0.1"},
                 {"Tm/Step", "100"},
                 {"Scan Time", ""}},
                true, {5});
    addRecipe(*m_project, category, "Au [4f] 100%", {survey("2")});

    // Loaded into the Normal copy and shown.
    ASSERT_TRUE(m_script.LoadScriptType(m_projectPath.string(), category, "Au [4f] 100%", true,
                                        std::nullopt, "Normal"));
    EXPECT_EQ(rows(*m_programdb, "SELECT [project name], [experiment name], IsRunning, IsDirty, "
                                 "allowtosave, experimentloc FROM tblExperiment"),
              (std::vector<std::string>{std::string(category) + "|Au [4f] 100%|True|False|True|" +
                                        m_projectPath.string()}));
    EXPECT_EQ(cell(1, 2), "Survey");
    EXPECT_EQ(cell(9, 2), "0:01:00") << "2 scans of 125 ms over 24 eV at 0.1 eV";
    EXPECT_EQ(m_script.GetLastNormalProject(), m_projectPath.string());
    EXPECT_EQ(rows(*m_programdb, "SELECT IsDirty FROM tblExperiment"),
              (std::vector<std::string>{"False"}))
        << "showing a recipe marks nothing";

    // A second row: a function type chosen takes its default template, whose scan time follows.
    m_script.ExpListAddnew();
    EXPECT_EQ(m_script.lineCount(), 2);
    m_grid.SetActiveCell(1, 5);
    // entercell takes the row first, the reverse of SetActiveCell, so both calls name the same
    // cell.
    m_script.entercell(5, 1);
    choose(1, 5, "ResHi");
    EXPECT_EQ(cell(1, 6), "C 1s 'fine'");
    EXPECT_EQ(cell(2, 4), "CBE");
    EXPECT_EQ(cell(6, 5), "1");
    EXPECT_TRUE(m_grid.CellAt(6, 5).locked) << "the template locks Res#";
    // Four scans at 30 s each give 120 s; the survey's 60 s for two scans is the same rate. The
    // total beneath is 60 + 120 = 180 s.
    EXPECT_EQ(cell(9, 5), "0:02:00");
    EXPECT_EQ(control("TopToBotTm")->Text(), "0:03:00");
    // The survey's ov8 stays empty although the grid shows 0:01:00: displaying a line calculates
    // its time without storing it, whereas the edited line has its time written.
    EXPECT_EQ(rows(*m_programdb, "SELECT Sort, FuncType, FuncName, Cols, o5, ov5, P5, ov8 FROM "
                                 "tblExpList ORDER BY Sort"),
              (std::vector<std::string>{"1|Survey||8|Res#|1|False|",
                                        "2|ResHi|C 1s 'fine'|8|Res#|1|True|0:02:00"}));
    EXPECT_EQ(rows(*m_programdb, "SELECT IsDirty FROM tblExperiment"),
              (std::vector<std::string>{"True"}));

    // Saved into its library: the recipe is replaced with its two rows, the copy clean.
    ASSERT_TRUE(m_script.savelastScript("normal"));
    // The stored header reads IsDirty True while the working copy reads False afterwards, so the
    // clean mark belongs to the copy and says nothing about the library row.
    EXPECT_EQ(rows(*m_project, "SELECT [experiment name], IsDirty FROM tblExperiment"),
              (std::vector<std::string>{"Au [4f] 100%|True"}));
    EXPECT_EQ(rows(*m_project, "SELECT e.Sort, e.FuncName FROM tblExpList e INNER JOIN "
                               "tblExperiment x ON e.experimentlink = x.ID ORDER BY e.Sort"),
              (std::vector<std::string>{"1|", "2|C 1s 'fine'"}));
    // Counting without the join exposes orphans: the original single line left behind would make
    // this 3.
    EXPECT_EQ(rows(*m_project, "SELECT Count(*) FROM tblExpList"), (std::vector<std::string>{"2"}))
        << "the old rows went with the old header";
    EXPECT_EQ(rows(*m_programdb, "SELECT IsDirty FROM tblExperiment"),
              (std::vector<std::string>{"False"}));

    // Renamed in the copy and in the library.
    ASSERT_TRUE(m_script.ChangeScriptName("Normal", "Exp", "Au 4f 'renamed'"));
    EXPECT_EQ(rows(*m_project, "SELECT [experiment name] FROM tblExperiment"),
              (std::vector<std::string>{"Au 4f 'renamed'"}));
    // A rename marks the copy dirty again even though the library already has the new name, so the
    // save-as below starts from a changed copy.
    EXPECT_EQ(rows(*m_programdb, "SELECT [experiment name], IsDirty FROM tblExperiment"),
              (std::vector<std::string>{"Au 4f 'renamed'|True"}));

    // Saved as into another project database, which becomes the current project.
    const auto otherPath = m_dir / "Other [2].mdb";
    capturetest::makeProject(otherPath)->Close();
    ASSERT_TRUE(m_script.SaveScriptAs("Normal", otherPath.string(), "Copies", "Au copy", "kept"));
    auto other = dao::DBEngine::instance().OpenDatabase(otherPath.string());
    EXPECT_EQ(rows(*other, "SELECT [project name], [experiment name], [experiment desc] FROM "
                           "tblExperiment"),
              (std::vector<std::string>{"Copies|Au copy|kept"}));
    EXPECT_EQ(rows(*other, "SELECT Sort, FuncType FROM tblExpList ORDER BY Sort"),
              (std::vector<std::string>{"1|Survey", "2|ResHi"}));
    EXPECT_EQ(rows(*m_programdb, "SELECT [project name], [experiment name], experimentloc, "
                                 "IsDirty FROM tblExperiment"),
              (std::vector<std::string>{"Copies|Au copy|" + otherPath.string() + "|False"}));
    // Checking the first recorded call also shows that loading, saving and renaming had made no
    // recorded call to the main window before this.
    EXPECT_EQ(m_main.calls.front(), "LoadProject " + otherPath.string());
    EXPECT_EQ(rows(*m_project, "SELECT Count(*) FROM tblExpList"), (std::vector<std::string>{"2"}))
        << "the first library keeps its recipe";

    // Loaded back from the other database, then run-copied: the Last Run copy has both rows.
    ASSERT_TRUE(m_script.LoadScriptType(otherPath.string(), "Copies", "Au copy", true, std::nullopt,
                                        "Normal"));
    EXPECT_EQ(rows(*m_programdb, "SELECT Count(*) FROM tblExperiment"),
              (std::vector<std::string>{"1"}));
    ASSERT_TRUE(m_script.Runcopy("Normal"));
    EXPECT_EQ(rows(*m_programdb, "SELECT IsRunning, islast, [experiment name] FROM tblExperiment "
                                 "ORDER BY ID"),
              (std::vector<std::string>{"True|False|Au copy", "False|True|Au copy"}));
    EXPECT_EQ(rows(*m_programdb, "SELECT e.Sort, e.FuncType FROM tblExpList e INNER JOIN "
                                 "tblExperiment x ON e.experimentlink = x.ID WHERE x.islast = True "
                                 "ORDER BY e.Sort"),
              (std::vector<std::string>{"1|Survey", "2|ResHi"}));
    ASSERT_TRUE(m_script.Runcopy("Normal"));
    // Two lines for the Normal copy and two for the Last Run copy; lines surviving from the first
    // run copy would make it 6.
    EXPECT_EQ(rows(*m_programdb, "SELECT Count(*) FROM tblExpList"),
              (std::vector<std::string>{"4"}))
        << "a second run copy replaces the first with its rows";

    // The executed recipe copied beside its data: the saved copy's ID is the one given.
    const int32_t saved =
        m_script.AddScriptcopy((m_program / "programdb.mdb").string(), "Copies", "Au copy",
                               otherPath.string(), "Project 'P'", "Exp 1", "a run");
    other = dao::DBEngine::instance().OpenDatabase(otherPath.string());
    EXPECT_EQ(rows(*other, "SELECT ID, [cproject name], [cexperiment name], ccomment FROM "
                           "tblSavedExperiment"),
              (std::vector<std::string>{std::to_string(saved) + "|Project 'P'|Exp 1|a run"}));
    EXPECT_EQ(rows(*other, "SELECT Sort, FuncType FROM tblSavedExpList WHERE experimentlink = " +
                               std::to_string(saved) + " ORDER BY Sort"),
              (std::vector<std::string>{"1|Survey", "2|ResHi"}));
    EXPECT_EQ(rows(*m_programdb, "SELECT explink FROM tblExperiment WHERE islast = True"),
              (std::vector<std::string>{std::to_string(saved)}));
}

} // namespace
