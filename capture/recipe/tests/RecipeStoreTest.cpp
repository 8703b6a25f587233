/*
 * Checks how the script object keeps its working copies in the program database consistent with
 * the recipe libraries, above all when an operation is refused, cancelled or fails. IsRunning
 * marks the Normal copy and islast the Last Run copy, and most operations pick their copy by a
 * kind name that maps to these flags. Tests arrange rows in the library or directly among the
 * copies, call one operation, then query both databases for changes that should or should not be
 * there. Dialog answers come from queued message box replies or from a local window object, which
 * has to be registered before the call and unregistered before it goes out of scope.
 */
#include "capture/testsupport/RecipeFixture.h"
#include "platform/vb/Error.h"

namespace {

using capturetest::RecipeFixture;

class RecipeStoreTest : public RecipeFixture {
protected:
    // A working copy row of the program database with its flags.
    int32_t addCopy(const char* name, bool running, bool quick, bool last, int lines = 1) {
        const int32_t id =
            addRecipe(*m_programdb, "c", name, std::vector<Line>(lines, survey("1")));
        // Bracketed names that match no column are query parameters, so r, q, l and i must all
        // have values before Execute or the engine reports missing parameters.
        auto q = m_programdb->CreateQueryDef(
            {},
            "UPDATE tblExperiment SET IsRunning = [r], isquick = [q], islast = [l] WHERE ID = [i]");
        q->Parameters()("r")->SetValue(com::Variant(running));
        q->Parameters()("q")->SetValue(com::Variant(quick));
        q->Parameters()("l")->SetValue(com::Variant(last));
        q->Parameters()("i")->SetValue(com::Variant(LONG(id)));
        q->Execute();
        return id;
    }
    // Ordered by ID, so copies appear in the order they were added. The three flags after the name
    // are running, quick and last: a Normal copy reads "normal|True|False|False".
    std::vector<std::string> copies() {
        return rows(*m_programdb, "SELECT [experiment name], IsRunning, isquick, islast FROM "
                                  "tblExperiment ORDER BY ID");
    }
};

// The first Init has to run while the quick copy is alone, since the same row is removed once the
// two others exist. Three copies with one line each then become two copies and two lines.
TEST_F(RecipeStoreTest, InitKeepsTheNormalAndTheLastRunCopyAndTheirRows) {
    addCopy("quick only", false, true, false);
    m_script.Init();
    EXPECT_EQ(copies().size(), 1u) << "a single row stays whatever its flags";
    addCopy("normal", true, false, false);
    addCopy("last", false, false, true);
    m_script.Init();
    EXPECT_EQ(copies(),
              (std::vector<std::string>{"normal|True|False|False", "last|False|False|True"}));
    EXPECT_EQ(rows(*m_programdb, "SELECT Count(*) FROM tblExpList"),
              (std::vector<std::string>{"2"}))
        << "the deleted copy's rows went with it";
    EXPECT_EQ(m_script.ScriptCnt(), 2);
    EXPECT_TRUE(m_script.NormalExist());
    EXPECT_EQ(m_script.LastRunRecipeName(), "last");
}

TEST_F(RecipeStoreTest, KindsInAnyCaseAndTheQuestionsWithoutACopy) {
    // A script object with no database attached answers these questions with zero or false instead
    // of failing.
    capture::recipe::VezoScript unbound;
    EXPECT_EQ(unbound.ScriptCnt(), 0);
    EXPECT_FALSE(unbound.NormalExist());
    std::string db = "a", project = "b", exp = "c", nrm = "d";
    // With no Last Run copy the four texts must keep what the caller put in them, so the joined
    // result is still "abcd". Callers can therefore preset defaults.
    m_script.GetLastRunScripDetails(db, project, exp, nrm);
    EXPECT_EQ(db + project + exp + nrm, "abcd");
    EXPECT_FALSE(m_script.LoadLast());
    m_script.MarkDirty("last run", true); // no copy: nothing, no error
    addCopy("last", false, false, true);
    m_script.MarkDirty("LAST RUN", true);
    EXPECT_EQ(rows(*m_programdb, "SELECT IsDirty FROM tblExperiment"),
              (std::vector<std::string>{"True"}));
    // An unknown kind is an error, unlike a known kind that merely has no copy, which is ignored
    // above.
    EXPECT_THROW(m_script.MarkDirty("Other", true), vb::Error);
    EXPECT_TRUE(m_script.LoadLastRun());
    EXPECT_EQ(cell(1, 2), "Survey");
}

TEST_F(RecipeStoreTest, AFailedLoadKeepsTheCopyAndRecordsItsError) {
    addRecipe(*m_project, "Lab", "one", {survey("1")});
    // A stored query of the library that the load must not run.
    m_project->CreateQueryDef("qryExperimentbyName",
                              "SELECT 'Evil' AS [project name], 'X' AS [experiment name]");
    ASSERT_TRUE(m_script.LoadScriptType(m_projectPath.string(), "Lab", "one", true, std::nullopt,
                                        "Normal"));
    // Two different failures follow: a database that cannot be opened, then an existing library
    // without the named recipe. Both are reported by a false return, so a caller has to test the
    // result; the first also checks the details kept in lastError.
    const auto missing = (m_dir / "missing.mdb").string();
    EXPECT_FALSE(m_script.LoadScriptType(missing, "Lab", "one", true, std::nullopt, "normal"));
    EXPECT_EQ(m_script.lastError().number, capture::recipe::errScript);
    EXPECT_EQ(m_script.lastError().source, "Load Script");
    EXPECT_EQ(m_script.lastError().description,
              "Could not open script one in database " + missing + ".  Action aborted.");
    EXPECT_FALSE(m_script.LoadScriptType(m_projectPath.string(), "Lab", "none", true, std::nullopt,
                                         "Normal"));
    // The name "one" shows two things: neither failed load removed the copy, and the first load
    // read the recipe tables, because the stored query would have produced "X".
    EXPECT_EQ(copies(), (std::vector<std::string>{"one|True|False|False"}))
        << "the working copy is as it was";
    EXPECT_EQ(rows(*m_programdb, "SELECT Count(*) FROM tblExpList"),
              (std::vector<std::string>{"1"}));
}

TEST_F(RecipeStoreTest, TheQuickLoadOffersTheSaveAndReplacesOnlyTheLastRunCopy) {
    addRecipe(*m_project, "Lab", "normal", {survey("1")});
    ASSERT_TRUE(m_script.LoadScriptType(m_projectPath.string(), "Lab", "normal", true, std::nullopt,
                                        "Normal"));
    m_script.MarkDirty("Normal", true);
    // Inserted straight into the program database so that there is an earlier Last Run copy for
    // the quick load to replace.
    addCopy("old last", false, false, true);
    // The dirty Normal copy is offered and saved: the kind follows the first tab's position.
    m_tab.SelectTab(1);
    // The reply must be queued before the load, because the question is asked while LoadScript is
    // running.
    m_boxes->push(ui::Answer::Yes);
    m_script.LoadScript((m_program / "aquick.mdb").string(), "a quickie", "Quick spectrum", true,
                        m_projectPath.string());
    EXPECT_EQ(m_boxes->questions()[0].text,
              "The current script has been changed.  Would you like to update original recipe "
              "with your changes?");
    // "old last" is gone and the quick recipe carries islast, not isquick. The Normal copy keeps
    // its IsRunning flag, so a quick load does not take over its place.
    EXPECT_EQ(copies(), (std::vector<std::string>{"normal|True|False|False",
                                                  "Quick spectrum|False|False|True"}))
        << "the Normal copy stays the Normal copy";
    // The last argument of LoadScript overrides the location: the recipe was read from the quick
    // database, but the copy is recorded as belonging to the project.
    EXPECT_EQ(rows(*m_programdb, "SELECT experimentloc FROM tblExperiment WHERE islast = True"),
              (std::vector<std::string>{m_projectPath.string()}));
    EXPECT_EQ(cell(1, 2), "Survey");
}

TEST_F(RecipeStoreTest, TheSavedCopysIdentityIsTheOneTheInsertGave) {
    addRecipe(*m_project, "Lab", "run", {survey("1"), survey("2")});
    ASSERT_TRUE(m_script.LoadScriptType(m_projectPath.string(), "Lab", "run", true, std::nullopt,
                                        "Normal"));
    // Saved headers 1 and 2, the last deleted: the next one the database gives is 3.
    for (int i = 0; i < 2; ++i)
        m_project->Execute("INSERT INTO tblSavedExperiment ([cproject name]) VALUES ('old')");
    m_project->Execute("DELETE FROM tblSavedExperiment WHERE ID = 2");
    // The target set here on the Normal copy differs from the one RecordLastExp gives afterwards,
    // so the final read can tell which of them the Last Run copy holds.
    ASSERT_TRUE(m_script.SetLastScanInfo("normal", m_projectPath.string(), "P", "E", "d"));
    ASSERT_TRUE(m_script.Runcopy("Normal"));
    m_script.RecordLastExp("P2", "E2", "d2");
    const int32_t id = m_script.AddScriptcopy((m_program / "programdb.mdb").string(), "Lab", "run",
                                              m_projectPath.string(), "P2", "E2", "d2");
    // Only header 1 is left at this point, so taking the highest ID plus one would give 2. The
    // lines must be attached to 3, the number the database assigned to the new header.
    EXPECT_EQ(id, 3);
    EXPECT_EQ(rows(*m_project, "SELECT Count(*) FROM tblSavedExpList WHERE experimentlink = 3"),
              (std::vector<std::string>{"2"}));
    // A recipe that is not among the working copies yields 0 rather than an error. The apostrophe
    // also has to pass through the lookup without breaking the statement.
    EXPECT_EQ(m_script.AddScriptcopy((m_program / "programdb.mdb").string(), "Lab", "O'Hara",
                                     m_projectPath.string(), "P", "E", "d"),
              0);
    std::string db, project, exp, desc;
    ASSERT_TRUE(m_script.GetLastScanInfo("Last Run", db, project, exp, desc));
    EXPECT_EQ(project + "/" + exp + "/" + desc, "P2/E2/d2");
    try {
        m_script.AddScriptcopy((m_program / "programdb.mdb").string(), "Lab", "run",
                               (m_dir / "nowhere" / "x.mdb").string(), "P", "E", "d");
        FAIL();
    } catch (const vb::Error& e) {
        EXPECT_EQ(e.number(), capture::recipe::errScript);
        EXPECT_EQ(e.source(), "Omnira");
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the text after it comes from the underlying failure and is not fixed here.
        EXPECT_EQ(std::string(e.what()).rfind("An error occured trying to add a script copy.  "
                                              "The error was:",
                                              0),
                  0u);
    }
}

TEST_F(RecipeStoreTest, ASaveThatFailsLeavesTheLibraryAsItWas) {
    addRecipe(*m_project, "Lab", "kept", {survey("1"), survey("2")});
    ASSERT_TRUE(m_script.LoadScriptType(m_projectPath.string(), "Lab", "kept", true, std::nullopt,
                                        "Normal"));
    m_script.MarkDirty("Normal", true);
    // The library takes no row without a value the working copy does not have.
    auto list = m_project->TableDefs()("tblExpList");
    auto required = list->CreateField("Operator", dao::dbText, 20);
    required->SetRequired(true);
    list->Fields().Append(required);
    EXPECT_ANY_THROW(m_script.savelastScript("Normal"));
    EXPECT_EQ(rows(*m_project, "SELECT [experiment name] FROM tblExperiment"),
              (std::vector<std::string>{"kept"}));
    EXPECT_EQ(rows(*m_project, "SELECT Count(*) FROM tblExpList"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(rows(*m_programdb, "SELECT IsDirty FROM tblExperiment"),
              (std::vector<std::string>{"True"}));

    // A run copy that fails keeps the Last Run copy there was.
    ASSERT_TRUE(m_script.Runcopy("Normal"));
    auto lines = m_programdb->TableDefs()("tblExpList");
    auto operatorName = lines->CreateField("Operator", dao::dbText, 20);
    operatorName->SetRequired(true);
    lines->Fields().Append(operatorName);
    EXPECT_ANY_THROW(m_script.Runcopy("Normal"));
    // The left join keeps a header that has lost its lines and shows it with a count of 0; an
    // inner join would drop it and hide the damage.
    EXPECT_EQ(rows(*m_programdb, "SELECT x.islast, Count(e.ID) FROM tblExperiment x LEFT JOIN "
                                 "tblExpList e ON e.experimentlink = x.ID GROUP BY x.ID, x.islast "
                                 "ORDER BY x.ID"),
              (std::vector<std::string>{"False|2", "True|2"}));
}

TEST_F(RecipeStoreTest, RenamingOntoAnotherRecipeIsRefusedAndSaveAsKeepsOtherCategories) {
    addRecipe(*m_project, "Lab", "a", {survey("1")});
    addRecipe(*m_project, "Lab", "b", {survey("1")});
    addRecipe(*m_project, "Other", "b", {survey("1")});
    ASSERT_TRUE(
        m_script.LoadScriptType(m_projectPath.string(), "Lab", "a", true, std::nullopt, "Normal"));
    // "B" collides with "b" in the same category, so names are compared without regard to case.
    // The refusal leaves the library untouched.
    EXPECT_FALSE(m_script.ChangeScriptName("Normal", "exp", "B"));
    EXPECT_EQ(rows(*m_project, "SELECT [experiment name] FROM tblExperiment ORDER BY ID"),
              (std::vector<std::string>{"a", "b", "b"}));
    // The second argument selects what is changed: "comment" writes the description, and as with a
    // name the change reaches the library row too.
    EXPECT_TRUE(m_script.ChangeScriptName("Normal", "comment", "new words"));
    EXPECT_EQ(rows(*m_project, "SELECT [experiment desc] FROM tblExperiment WHERE [experiment "
                               "name] = 'a'"),
              (std::vector<std::string>{"new words"}));

    // Save As of the Normal copy over "Lab"/"b" replaces it and leaves "Other"/"b".
    m_boxes->push(ui::Answer::Yes);
    capture::recipe::SetRecipeWindows(nullptr);
    m_script.frmSaveExp().ProjectTxt = "";
    // Plays the user: it fills in the form and presses its button before returning, so
    // SaveLastScriptAs finds a finished dialog. A local class cannot use the test's own members
    // directly, hence the path field assigned afterwards.
    struct Answer : capture::recipe::RecipeWindows {
        std::string path;
        void ShowAndWait(capture::recipe::SaveExpForm& form) override {
            form.ProjectTxt = path;
            form.CategoryTxt = "Lab";
            form.RecipeTxt = "b";
            form.RecipeDescTxt = "replaced";
            form.ContinueBtn();
        }
    } answer;
    answer.path = m_projectPath.string();
    capture::recipe::SetRecipeWindows(&answer);
    m_script.SaveLastScriptAs();
    // The registered pointer refers to an object on this test's stack, so it has to be cleared
    // before the test returns or later tests would reach a dead object.
    capture::recipe::SetRecipeWindows(nullptr);
    EXPECT_EQ(rows(*m_project, "SELECT [project name], [experiment name], [experiment desc] FROM "
                               "tblExperiment ORDER BY [project name], ID"),
              (std::vector<std::string>{"Lab|a|new words", "Lab|b|replaced", "Other|b|about b"}));
}

TEST_F(RecipeStoreTest, TheDirtyPromptSavesContinuesOrCancels) {
    addRecipe(*m_project, "Lab", "d", {survey("1")});
    ASSERT_TRUE(
        m_script.LoadScriptType(m_projectPath.string(), "Lab", "d", true, std::nullopt, "Normal"));
    // Runs before a window object is registered, so no answer is available if a dialog were to
    // appear.
    EXPECT_TRUE(m_script.SavedirtyScript("Normal")) << "a clean copy shows no dialog";
    m_script.MarkDirty("Normal", true);
    struct Answer : capture::recipe::RecipeWindows {
        int16_t response = 0;
        std::string caption;
        void ShowAndWait(capture::recipe::SaveRecipeForm& form) override {
            caption = form.Caption;
            form.UserResponse = response;
        }
    } answer;
    capture::recipe::SetRecipeWindows(&answer);
    // Response 3 cancels, and the false result tells the caller to stop. The copy stays dirty,
    // which is why the next call prompts again.
    answer.response = 3;
    EXPECT_FALSE(m_script.SavedirtyScript("normal"));
    // The kind was passed in lower case, yet the caption shows its standard spelling.
    EXPECT_EQ(answer.caption, "The script in Normal is to be saved.");
    // Response 2 goes on without saving. The copy is marked clean all the same, so the same
    // changes are not offered a second time.
    answer.response = 2;
    EXPECT_TRUE(m_script.SavedirtyScript("Normal"));
    EXPECT_EQ(rows(*m_programdb, "SELECT IsDirty FROM tblExperiment"),
              (std::vector<std::string>{"False"}));
    capture::recipe::SetRecipeWindows(nullptr);
}

TEST_F(RecipeStoreTest, ACopyOfASavedExperimentNamesItsExperimentAndIsNeitherSavedNorRenamed) {
    const std::string path = m_projectPath.string();
    // Placed in the saved experiment tables instead of the recipe tables; the true passed as the
    // last load argument makes the loader read from there.
    addRecipe(*m_project, "Proj 'x'", "Exp [1]", {survey("1")}, "tblSavedExperiment",
              "tblSavedExpList");
    ASSERT_TRUE(m_script.LoadScriptType(path, "Proj 'x'", "Exp [1]", true, std::nullopt, "Normal",
                                        com::Variant(true)));
    EXPECT_EQ(cell(1, 2), "Survey");
    std::string db, project, exp, nrm;
    m_script.GetNormalScripDetails(db, project, exp, nrm);
    // The fourth text reports where the copy came from: "True" stands for a saved experiment, and
    // it is this origin that makes the save and the rename below refuse with a message.
    EXPECT_EQ(db + "|" + project + "|" + exp + "|" + nrm, path + "|Proj 'x'|Exp [1]|True");
    EXPECT_FALSE(m_script.savelastScript("Normal"));
    EXPECT_EQ(boxes().back(), "You may not save a recipe from the Experiment list.  Use Save AS "
                              "function to save this script.");
    EXPECT_FALSE(m_script.ChangeScriptName("Normal", "Exp", "other"));
    EXPECT_EQ(boxes().back(),
              "You may not rename a script that was saved with an experiment. Action aborted.");
    // The recipe table was empty from the start, so a count of 0 shows that the refused save did
    // not create a recipe under the experiment's name.
    EXPECT_EQ(rows(*m_project, "SELECT Count(*) FROM tblExperiment"),
              (std::vector<std::string>{"0"}));

    // The executor's load of a position's recipe passes the text "False": the recipe tables.
    addRecipe(*m_project, "Lab", "plain", {survey("1")});
    ASSERT_TRUE(m_script.LoadScriptType(path, "Lab", "plain", true, std::nullopt, "Normal",
                                        com::Variant("False")));
    EXPECT_TRUE(m_script.ChangeScriptName("normal", "Proj", "Lab 2"))
        << "the refusal left no transaction open";
    EXPECT_EQ(rows(*m_project, "SELECT [project name] FROM tblExperiment"),
              (std::vector<std::string>{"Lab 2"}));
}

TEST_F(RecipeStoreTest, RefreshTypeTakesTheRecipeAnewAndLeavesTheGrid) {
    addRecipe(*m_project, "Lab", "r", {survey("1")});
    ASSERT_TRUE(
        m_script.LoadScriptType(m_projectPath.string(), "Lab", "r", true, std::nullopt, "Normal"));
    m_script.MarkDirty("Normal", true);
    // Changes the library behind the copy's back, from 1 scan to 7, so a refresh can be told apart
    // from a copy left alone.
    m_project->Execute("UPDATE tblExpList SET ov4 = '7'");
    m_script.RefreshType("NORMAL");
    // The refreshed copy is clean because its unsaved changes were discarded, while the running
    // flag and the location are carried over to it.
    EXPECT_EQ(rows(*m_programdb, "SELECT IsRunning, IsDirty, experimentloc FROM tblExperiment"),
              (std::vector<std::string>{"True|False|" + m_projectPath.string()}));
    EXPECT_EQ(rows(*m_programdb, "SELECT ov4 FROM tblExpList"), (std::vector<std::string>{"7"}));
    EXPECT_EQ(cell(5, 2), "1") << "the grid keeps what it showed";
    // No Quick copy exists, so the user is told by a message box and nothing is thrown.
    m_script.RefreshType("Quick");
    EXPECT_EQ(boxes().back(), "No script is in use.");
}

TEST_F(RecipeStoreTest, TheRunsTargetIsRecordedOnTheKindsCopy) {
    std::string db = "a", project = "b", exp = "c", desc = "d";
    // Without a copy of the kind both calls return false and the four texts keep their values, so
    // the result has to be checked before they are used.
    EXPECT_FALSE(m_script.SetLastScanInfo("Quick", "x", "y", "z", "w"));
    EXPECT_FALSE(m_script.GetLastScanInfo("Quick", db, project, exp, desc));
    EXPECT_EQ(db + project + exp + desc, "abcd");
    addRecipe(*m_project, "Lab", "r", {survey("1")});
    ASSERT_TRUE(
        m_script.LoadScriptType(m_projectPath.string(), "Lab", "r", true, std::nullopt, "Normal"));
    ASSERT_TRUE(m_script.GetLastScanInfo("normal", db, project, exp, desc));
    EXPECT_EQ(project + exp + desc, "") << "fields not recorded yet read as empty texts";

    // In experiment view, recording the target also replaces the header's own names: the category
    // becomes "ExpMode", the recipe "None" and the description empty. The style is taken from the
    // main window.
    m_main.experimentView = true;
    m_main.experimentStyle = "MRS";
    ASSERT_TRUE(m_script.SetLastScanInfo("NORMAL", "/data/run.mdb", "P", "E", "desc"));
    EXPECT_EQ(rows(*m_programdb, "SELECT [project name], [experiment name], [experiment desc], "
                                 "experimentloc, [cproject name], [Experiment Style] FROM "
                                 "tblExperiment"),
              (std::vector<std::string>{"ExpMode|None||/data/run.mdb|P|MRS"}));
    // Project and experiment are read from the separate target columns, so the result is "P" and
    // "E" rather than the "ExpMode" and "None" now in the header.
    ASSERT_TRUE(m_script.GetLastScanInfo("Normal", db, project, exp, desc));
    EXPECT_EQ(db + "|" + project + "|" + exp + "|" + desc, "/data/run.mdb|P|E|desc");
}

TEST_F(RecipeStoreTest, SaveAsShowsTheLocationAndTheDirtyPromptsOfferBothCopies) {
    addRecipe(*m_project, "Lab", "s", {survey("1")});
    ASSERT_TRUE(
        m_script.LoadScriptType(m_projectPath.string(), "Lab", "s", true, std::nullopt, "Normal"));
    struct Dialog : capture::recipe::RecipeWindows {
        // One answer is consumed per window shown, so a test must supply at least as many as it
        // expects; taking the front of an empty list is undefined.
        std::vector<int16_t> answers;
        std::vector<std::string> seen;
        std::string typedPath;
        void ShowAndWait(capture::recipe::SaveRecipeForm& form) override {
            // Recorded before the typed path is applied, so seen holds what the program offered
            // and not what the user entered.
            seen.push_back(std::string(form.SaveAsLayout ? "save as " : "") + form.ProjectTxt +
                           "|" + form.CategoryTxt + "|" + form.RecipeTxt + "|" +
                           form.RecipeDescTxt);
            if (!typedPath.empty())
                form.ProjectTxt = typedPath;
            form.UserResponse = answers.front();
            answers.erase(answers.begin());
        }
    } dialog;
    capture::recipe::SetRecipeWindows(&dialog);
    dialog.answers = {3};
    m_script.SaveSciptTypeAs("Normal");
    EXPECT_EQ(dialog.seen,
              (std::vector<std::string>{"save as " + m_projectPath.string() + "|Lab|s|about s"}));
    EXPECT_FALSE(m_script.frmSaveRecipe().SaveAsLayout) << "Cancel restores the standard layout";
    EXPECT_EQ(m_script.frmSaveRecipe().Height, 3570);

    const auto other = m_dir / "Other.mdb";
    capturetest::makeProject(other)->Close();
    dialog.typedPath = other.string();
    // Response 1 carries out the save under the path typed into the form. The category and name
    // stay as offered, and the new file becomes the Normal copy's project.
    dialog.answers = {1};
    m_script.SaveSciptTypeAs("Normal");
    EXPECT_EQ(rows(*dao::DBEngine::instance().OpenDatabase(other.string()),
                   "SELECT [project name], [experiment name] FROM tblExperiment"),
              (std::vector<std::string>{"Lab|s"}));
    EXPECT_EQ(m_script.GetLastNormalProject(), other.string());

    // Both dirty copies are offered; the Normal copy's missing description reads "NA".
    ASSERT_TRUE(m_script.Runcopy("Normal"));
    // With no condition the update reaches both the Normal and the Last Run copy, which gives the
    // prompt two dirty copies to offer.
    m_programdb->Execute("UPDATE tblExperiment SET IsDirty = True, [experiment desc] = Null");
    dialog.typedPath.clear();
    dialog.seen.clear();
    // Used in order: 2 answers the Normal copy's window and 3 the Last Run copy's. The latter
    // shows a missing description as empty text.
    dialog.answers = {2, 3};
    EXPECT_TRUE(m_script.SavedirtyScripts());
    EXPECT_EQ(dialog.seen,
              (std::vector<std::string>{other.string() + "|Lab|s|NA", other.string() + "|Lab|s|"}));
    capture::recipe::SetRecipeWindows(nullptr);

    m_script.clearLocalScripts();
    EXPECT_EQ(m_script.ScriptCnt(), 0);
    EXPECT_EQ(rows(*m_programdb, "SELECT Count(*) FROM tblExpList"),
              (std::vector<std::string>{"0"}));
    EXPECT_EQ(m_grid.MaxRows(), 0) << "the grid is rebuilt from what is left";
}

TEST_F(RecipeStoreTest, AChangedCopyThatMayNotBeSavedIsNotOffered) {
    addRecipe(*m_project, "Lab", "locked", {survey("1")});
    // The false argument loads the recipe as one that may not be saved; the other loads here pass
    // true.
    ASSERT_TRUE(m_script.LoadScriptType(m_projectPath.string(), "Lab", "locked", false,
                                        std::nullopt, "Normal"));
    m_script.MarkDirty("Normal", true);
    m_script.LoadScript((m_program / "aquick.mdb").string(), "a quickie", "Quick spectrum", true,
                        std::nullopt);
    // The copy is dirty, yet no question may appear, since a yes could not be carried out.
    EXPECT_TRUE(boxes().empty());
    // With no location given, the copy records the database it was read from, unlike the quick
    // load that passes the project's path.
    EXPECT_EQ(rows(*m_programdb, "SELECT experimentloc FROM tblExperiment WHERE islast = True"),
              (std::vector<std::string>{(m_program / "aquick.mdb").string()}));
}

} // namespace
