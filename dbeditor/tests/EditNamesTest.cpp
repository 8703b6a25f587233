// The editor window and its edit control on the sample database: the page each node shows, the
// confirmations, the database changes carried out, the change notifications, and the tree
// refreshed and selected again after each change.
#include "EditorFixture.h"

#include <QPushButton>
#include <cstdlib>

namespace {

using namespace editortest;
using dbeditor::PaneKind;

// Plays the user of the editor window: a test selects a node, writes into the values of the pane
// shown, raises that pane's event and then looks at the outcome. The outcome is read from four
// places: the stored rows through value(), the tree and its selection, the boxes asked, and the
// list of notifications. Answers have to be pushed before the call that brings up the box, because
// the box is answered inside that call. Questions and notifications pile up over a whole test, so
// later expectations count the earlier steps too.
class EditNamesTest : public EditorFixture {
protected:
    // GoogleTest builds a new fixture for each test, so each one starts with a newly written
    // sample, a new window and an empty notification list.
    void SetUp() override { openSample(); }

    // A pane that was not loaded yet gives "none", so the comparison fails with a readable text;
    // back() on an empty vector would be undefined.
    static std::string lastLoad(const fakepanes::PaneState& pane) {
        return pane.loads.empty() ? std::string("none") : pane.loads.back();
    }
    // Without a '\r' find returns npos and substr keeps the whole text. For a load record such as
    // "Project:Steel\r\n...|2|..." the cut also drops the fields after the bars.
    static std::string firstLine(const std::string& text) {
        return text.substr(0, text.find('\r'));
    }
};

TEST_F(EditNamesTest, EachNodeShowsItsPaneFilledFromTheEditor) {
    EXPECT_EQ(window->windowTitle().toStdString(), "Edit Names and Descriptions");
    EXPECT_EQ(window->quitButton().text().toStdString(), "Quit");
    // The load shows the first project's page.
    EXPECT_EQ(selected(), "Project:Polymer 0:Polymer");
    // An ID is the number of the browse level, a colon and the key's text: level 0 is a project,
    // whose key is its name.
    EXPECT_EQ(idOf(window->NodeMapperKey().get()), "0:Polymer");
    EXPECT_EQ(firstLine(lastLoad(projectPane())), "Summary for Project: Polymer");
    EXPECT_EQ(shownPanes(), std::vector<std::string>{"projectPane1"});

    struct Case {
        KBrowseLevel level;
        const char* key;
        PaneKind kind;
        const char* pane;
        const char* loadStart; // the first line of the summary the pane was given
    };
    const Case cases[] = {
        {BL_Experiment, "2", PaneKind::experiment, "experimentPane1", "Project:Steel"},
        {BL_Raw, "2", PaneKind::rawMRS, "rawMRSPane1", "Project:Steel"},
        {BL_Analysis, "2", PaneKind::analysis, "analysisPane1", "Project: Steel"},
        {BL_RawSpectrum, "3", PaneKind::spectrum, "spectrumPane1", "Region: C 1s"},
    };
    for (const auto& c : cases) {
        select(c.level, c.key);
        // Comparing the whole list also proves that the pane of the case before has been hidden.
        EXPECT_EQ(shownPanes(), std::vector<std::string>{c.pane}) << c.pane;
        EXPECT_EQ(firstLine(lastLoad(state(c.kind))), c.loadStart) << c.pane;
        // For BL_Experiment and "2" this expects "1:2".
        EXPECT_EQ(idOf(window->NodeMapperKey().get()), std::to_string(int(c.level)) + ":" + c.key);
    }
    EXPECT_EQ(firstLine(experimentPane().loads.back()), "Project:Steel");
    // The experiment pane records summary, unit ID and operator with bars between, so "|2|" is the
    // ID of the experiment. The cases after the first loaded other panes, so this record is still
    // its last.
    EXPECT_NE(experimentPane().loads.back().find("|2|"), std::string::npos);
    // The last case left a raw spectrum in the pane; the analysis spectrum selected next uses the
    // same pane and has to turn the flag over.
    EXPECT_TRUE(spectrumPane().values["InRaw"].toBool());
    select(BL_AnalysisSpectrum, "2");
    EXPECT_FALSE(spectrumPane().values["InRaw"].toBool());
    EXPECT_EQ(spectrumPane().text("Id"), "2");
    EXPECT_TRUE(notifications.empty());
    // With the variable set, a picture of the window is written to the path it holds; the test's
    // result doesn't depend on it.
    if (const char* grab = std::getenv("MDBEDITOR_GRAB"))
        window->grab().save(grab);
}

TEST_F(EditNamesTest, DeletingAProjectAsksFirstAndSelectsItsNeighbour) {
    boxes->push(ui::Answer::No);
    com::TextArgument project("Polymer");
    com::check(projectPane().events().OnDeleteAll(project.ref()));
    // An ASSERT, since front() below needs at least one question.
    ASSERT_EQ(boxes->questions().size(), 1u);
    const ui::Question question = boxes->questions().front();
    EXPECT_EQ(question.text, "Proceeding will permanently delete all the experiments and data "
                             "under this project (Polymer).\r\nProceed?");
    EXPECT_EQ(question.caption, "Delete Project");
    EXPECT_EQ(question.buttons, ui::Buttons::YesNo);
    EXPECT_EQ(question.icon, ui::Icon::Exclamation);
    EXPECT_TRUE(treeHas("Project:Polymer"));

    boxes->push(ui::Answer::Yes);
    com::check(projectPane().events().OnDeleteAll(project.ref()));
    EXPECT_FALSE(treeHas("Project:Polymer"));
    // Polymer was the first project and had no previous sibling, so the selection moves on to the
    // next one.
    EXPECT_EQ(selected(), "Project:Steel 0:Steel");
    EXPECT_EQ(firstLine(lastLoad(projectPane())), "Summary for Project: Steel");
    // One entry for two requests: the one answered No left no trace. An entry reads level, kind of
    // change, identifier.
    EXPECT_EQ(notifications, std::vector<std::string>{"0 deleted Polymer"});
}

TEST_F(EditNamesTest, ARenamedProjectIsSelectedUnderItsNewName) {
    select(BL_Project, "Steel");
    auto& pane = projectPane();
    // The name is emptied in the pane's table as well as in the event's argument, so both sources
    // agree on an empty name.
    pane.values["ProjectNewName"] = com::Variant("");
    com::TextArgument prev("Steel");
    com::TextArgument empty("");
    com::check(pane.events().OnProjNameChange(prev.ref(), empty.ref()));
    EXPECT_TRUE(notifications.empty()); // an empty name is not applied

    com::TextArgument alloy("Alloy");
    com::check(pane.events().OnProjNameChange(prev.ref(), alloy.ref()));
    // A project's key is its name, so after the rename the node can be found again only by the new
    // one.
    EXPECT_EQ(selected(), "Project:Alloy 0:Alloy");
    EXPECT_EQ(value("SELECT COUNT(*) FROM RawtblDoc WHERE Project = 'Alloy'"), "2");

    // Leaving the dirty pane for another project: asked, and the rename confirmed.
    pane.values["ProjectNewName"] = com::Variant("Bronze");
    // A dirty project pane raises OnDirtyClose when it is loaded again or hidden, passing
    // currProject and ProjectNewName, here Alloy and Bronze. Both are set after the first rename,
    // because loading a project overwrites the new name and takes the flag down.
    pane.dirty = true;
    boxes->push(ui::Answer::Yes);
    select(BL_Project, "Wafer");
    ASSERT_EQ(boxes->questions().size(), 1u);
    EXPECT_EQ(boxes->questions()[0].text,
              "Do you wish to save the changes you have made to Alloy?");
    EXPECT_EQ(boxes->questions()[0].caption, "Update Project");
    // The renamed project stays selected, not Wafer, which the select call asked for.
    EXPECT_EQ(selected(), "Project:Bronze 0:Bronze");
    // The identifier of a rename is the new name: Steel to Alloy is reported as Alloy.
    EXPECT_EQ(notifications, (std::vector<std::string>{"0 changed Alloy", "0 changed Bronze"}));
}

TEST_F(EditNamesTest, AnExperimentUpdateWritesWhatChangedAndKeepsItsNode) {
    select(BL_Experiment, "2");
    auto& pane = experimentPane();
    pane.dirty = true;
    com::check(pane.events().OnUpdate());
    EXPECT_TRUE(notifications.empty()); // nothing changed: nothing written, still dirty
    EXPECT_TRUE(pane.dirty);

    struct Refusal {
        const char* field;
        const char* message;
    };
    // Each round empties one box only and puts its value back at the end, so the second refusal
    // can't be caused by the first field.
    for (const Refusal r : {Refusal{"NewExperimentName", "Invalid Experiment Name"},
                            Refusal{"NewProjectName", "Invalid Project Name"}}) {
        const com::Variant kept = pane.values[r.field];
        pane.values[r.field] = com::Variant("");
        boxes->push(ui::Answer::Ok);
        com::check(pane.events().OnUpdate());
        ASSERT_FALSE(boxes->questions().empty());
        EXPECT_EQ(boxes->questions().back().text, r.message);
        EXPECT_EQ(boxes->questions().back().icon, ui::Icon::Stop);
        pane.values[r.field] = kept;
    }

    pane.values["NewOperator"] = com::Variant("Kim");
    com::check(pane.events().OnUpdate());
    EXPECT_EQ(value("SELECT DISTINCT [user] FROM RawDataSets WHERE DocID = 2"), "Kim");
    // The operator also reaches the analyses made from the experiment: the join finds their
    // datasets through ParentID 2 and counts those that still carry another user.
    EXPECT_EQ(value("SELECT COUNT(*) FROM DataSets INNER JOIN tblDoc ON DataSets.DocID = "
                    "tblDoc.DocID WHERE tblDoc.ParentID = 2 AND DataSets.[user] <> 'Kim'"),
              "0");
    EXPECT_EQ(selected(), "Experiment: Run 1 1:2");

    pane.values["NewExperimentName"] = com::Variant("Run 9");
    pane.values["NewProjectName"] = com::Variant("Alloy");
    pane.dirty = true;
    com::check(pane.events().OnUpdate());
    // The node is found by its DocID, which stays 2 while its name and its project both change.
    EXPECT_EQ(selected(), "Experiment: Run 9 1:2");
    EXPECT_TRUE(treeHas("Project:Alloy"));
    // Two entries for five updates: the unchanged one and the two refused ones report nothing, and
    // a new name and a new project saved together make a single change.
    EXPECT_EQ(notifications, (std::vector<std::string>{"1 changed 2", "1 changed 2"}));
    EXPECT_FALSE(pane.dirty);
}

TEST_F(EditNamesTest, AFailureOfTheEditorIsShownWithTheHandlersMessage) {
    select(BL_Experiment, "3");
    auto& pane = experimentPane();
    pane.values["NewExperimentName"] = com::Variant("Run 1"); // Steel has a Run 1 already
    pane.dirty = true;
    // The failure comes up as a box with only an Ok button, so that answer has to be waiting.
    boxes->push(ui::Answer::Ok);
    com::check(pane.events().OnUpdate());
    ASSERT_EQ(boxes->questions().size(), 1u);
    const ui::Question shown = boxes->questions()[0];
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    // The next line asks for more text behind it without fixing the wording of the cause.
    EXPECT_EQ(shown.text.rfind("Error updating experiment: ", 0), 0u) << shown.text;
    EXPECT_GT(shown.text.size(), std::string("Error updating experiment: ").size());
    EXPECT_EQ(shown.buttons, ui::Buttons::Ok);
    EXPECT_EQ(shown.icon, ui::Icon::None);
    EXPECT_TRUE(shown.caption.empty());
    EXPECT_TRUE(notifications.empty());
}

TEST_F(EditNamesTest, DeletionsSelectTheNeighbourOfTheDeletedNode) {
    // An experiment goes without a question; its previous sibling is selected.
    select(BL_Experiment, "3");
    com::TextArgument project("Steel");
    com::TextArgument experiment("Run 2");
    LONG docId = 3;
    com::check(experimentPane().events().OnDeleteAll(project.ref(), experiment.ref(), &docId));
    EXPECT_TRUE(boxes->questions().empty());
    // Tree lines are indented by two blanks a level: projects have none, experiments two, analyses
    // four. A line given without its blanks would never match.
    EXPECT_FALSE(treeHas("  Experiment: Run 2"));
    EXPECT_EQ(selected(), "Experiment: Run 1 1:2");

    // A pane that shows no experiment deletes nothing.
    com::TextArgument none("");
    LONG previous = 2;
    // The DocID is that of an existing experiment, so it is the empty names that stop the
    // deletion.
    com::check(experimentPane().events().OnDeleteAll(none.ref(), none.ref(), &previous));
    EXPECT_TRUE(treeHas("  Experiment: Run 1"));

    // An analysis goes without a question.
    select(BL_Analysis, "3");
    com::check(analysisPane().events().OnDeleteAll());
    EXPECT_FALSE(treeHas("    Depth"));
    EXPECT_EQ(selected(), "Fit A 3:2");
    // The call with the empty names has no entry here.
    EXPECT_EQ(notifications, (std::vector<std::string>{"1 deleted 3", "3 deleted 3"}));
}

TEST_F(EditNamesTest, TheLastSpectrumIsDeletedOnlyAfterTheQuestion) {
    select(BL_AnalysisSpectrum, "1"); // the one spectrum of "Peak fit"
    auto& pane = spectrumPane();
    boxes->push(ui::Answer::No);
    com::check(pane.events().OnDelete());
    ASSERT_EQ(boxes->questions().size(), 1u);
    EXPECT_EQ(boxes->questions()[0].text,
              "Deleting the last spectrum will the delete the whole analysis\r\nContinue?");
    EXPECT_EQ(boxes->questions()[0].icon, ui::Icon::Question);
    EXPECT_EQ(boxes->questions()[0].buttons, ui::Buttons::YesNo);
    EXPECT_TRUE(treeHas("    Peak fit"));
    EXPECT_TRUE(notifications.empty());

    boxes->push(ui::Answer::Yes);
    com::check(pane.events().OnDelete());
    EXPECT_FALSE(treeHas("    Peak fit"));
    // The analysis goes with its last spectrum, yet only the spectrum is reported: level 5, ID 1.
    EXPECT_EQ(notifications, std::vector<std::string>{"5 deleted 1"});

    // Not the last one: no question, and the next sibling is selected.
    select(BL_RawSpectrum, "9");
    // No answer is pushed, as a box here would be unexpected and fail the test. The count of two
    // below comes from the two questions about "Peak fit".
    com::check(spectrumPane().events().OnDelete());
    EXPECT_EQ(boxes->questions().size(), 2u);
    EXPECT_EQ(value("SELECT COUNT(*) FROM RawDataSets WHERE ID = 9"), "0");
    EXPECT_EQ(idOf(window->GetCurrentNodeMapperKey().get()), "4:10");
}

TEST_F(EditNamesTest, UpdatesOfSpectraAndAnalysesRunOnlyWhenDirty) {
    select(BL_RawSpectrum, "3");
    auto& spectrum = spectrumPane();
    spectrum.values["NewSpectrumName"] = com::Variant("Carbon");
    com::check(spectrum.events().OnUpdate());
    EXPECT_TRUE(notifications.empty()); // not dirty
    spectrum.dirty = true;
    com::check(spectrum.events().OnUpdate());
    EXPECT_EQ(value("SELECT Name FROM RawDataSets WHERE ID = 3"), "Carbon");
    // The region follows the new name, although the test leaves NewRegionName as it was loaded.
    EXPECT_EQ(value("SELECT Region FROM RawDataSets WHERE ID = 3"), "Carbon");
    EXPECT_EQ(idOf(window->GetCurrentNodeMapperKey().get()), "4:3");
    EXPECT_FALSE(spectrum.dirty);

    select(BL_Analysis, "2");
    auto& analysis = analysisPane();
    analysis.values["NewDescription"] = com::Variant("Refit");
    analysis.dirty = true;
    com::check(analysis.events().OnUpdate());
    EXPECT_EQ(value("SELECT DocDesc FROM tblDoc WHERE DocID = 2"), "Refit");
    EXPECT_EQ(selected(), "Fit A 3:2");

    // Leaving a dirty analysis for a spectrum and declining: nothing written, no refresh.
    analysis.values["NewAnalysisName"] = com::Variant("Fit B");
    analysis.dirty = true;
    boxes->push(ui::Answer::No);
    // The spectrum has a pane of its own, so this hides the analysis pane, and hiding it while
    // dirty raises OnDirtyClose.
    select(BL_AnalysisSpectrum, "2");
    ASSERT_EQ(boxes->questions().size(), 1u);
    EXPECT_EQ(boxes->questions()[0].text, "Do you wish to save the changes you have made ?");
    EXPECT_EQ(boxes->questions()[0].caption, "Update Analysis");
    // Declining has to take the flag down too, or the next hide of this pane would ask again.
    EXPECT_FALSE(analysis.dirty);
    EXPECT_EQ(shownPanes(), std::vector<std::string>{"spectrumPane1"});
    EXPECT_EQ(value("SELECT DocName FROM tblDoc WHERE DocID = 2"), "Fit A");
    EXPECT_EQ(notifications, (std::vector<std::string>{"4 changed 3", "3 changed 2"}));
}

// Unreachable in the window (the raw pane's boxes are hidden), but carried out when raised.
TEST_F(EditNamesTest, ARawDataUpdateWritesTheRawDocument) {
    select(BL_Raw, "2");
    auto& pane = rawPane();
    pane.values["NewDescription"] = com::Variant("Etched");
    pane.values["NewOperator"] = com::Variant("Lee");
    // The fake raw pane loads no date, so without this line NewMRSDate would read as 0. A DATE
    // counts days with the time as its fraction; 45100 is a day at midnight.
    pane.values["NewMRSDate"] = com::Variant(DATE(45100));
    // The dirty flag was not set: a raw update is carried out without it, unlike those of spectra
    // and analyses.
    com::check(pane.events().OnUpdate());
    EXPECT_EQ(value("SELECT DocDesc FROM RawtblDoc WHERE DocID = 2"), "Etched");
    EXPECT_EQ(value("SELECT COUNT(*) FROM RawDataSets WHERE DocID = 2 AND [user] <> 'Lee'"), "0");
    EXPECT_EQ(notifications, std::vector<std::string>{"2 changed 2"});
    EXPECT_EQ(idOf(window->GetCurrentNodeMapperKey().get()), "2:2");
}

} // namespace
