// Saving an analysis from the panel, its "Save As" name dialog and the existence test.
#include "Viewer/docpanel/tests/DocumentPanelFixture.h"

#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using docpaneltest::Object;

// What a reload has to give back: each dataset's name and channels, each group's peaks with
// their names and positions.
std::vector<std::string> contentOf(IDispatch* doc) {
    std::vector<std::string> lines;
    // Lines follow collection order, so a comparison also notices datasets or peaks that changed
    // places. The two leading blanks keep peak lines apart from dataset lines; a group has no line
    // of its own.
    for (const Object& s : viewctltest::itemsOf(doc, "Datasets")) {
        lines.push_back(com::getProperty(s.get(), "Name").toString() + " " +
                        com::getProperty(s.get(), "Npts").toString());
        for (const Object& g : viewctltest::itemsOf(s.get(), "CompositionGroups"))
            for (const Object& p : viewctltest::itemsOf(g.get(), "Peaks"))
                lines.push_back("  " + com::getProperty(p.get(), "DisplayName").toString() + " " +
                                com::getProperty(p.get(), "Be").toString());
    }
    return lines;
}

class SaveAnalysisTest : public docpaneltest::DocumentPanelTest {
protected:
    std::string docName() { return com::getProperty(doc().get(), "DocName").toString(); }
    // The dialog answers name (none: Cancel) and records its proposals.
    void answerDialog(std::optional<std::string> name) {
        // Takes the place of the real dialog, so no window opens. The name is captured by value
        // because the function is called after answerDialog has returned.
        docpanel::setEdocNameDialog([this, name](std::string& given) {
            // Recorded before the answer overwrites it: the string carries the proposal in and the
            // chosen name out. On Cancel it is left as it came.
            m_proposals.push_back(given);
            if (name)
                given = *name;
            return name.has_value();
        });
    }
    // One entry for each time the dialog was asked, in order.
    std::vector<std::string> m_proposals;
};

TEST_F(SaveAnalysisTest, AnAnalysisSavedFromThePanelLoadsBackAsSaved) {
    writeExperiment();
    load(analysisUnit().get());
    // The rename makes the document differ from what is stored, so the comparison at the end can
    // only succeed if the save really wrote the change.
    com::putProperty(spectra().front().get(), "Name", com::Variant("C 1s renamed"));
    setDocDirty(true);
    // Taken after the rename and before the save, as the reference for the reloaded document.
    const std::vector<std::string> saved = contentOf(doc().get());
    // Answers the question about replacing DR1, which comes up because the analysis is saved under
    // the name it already has.
    m_boxes->push(ui::Answer::Ok);

    EXPECT_GT(panel().dorviSaveCurrentDoc(false), 0);
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text, "Replace existing analysis DR1?");
    EXPECT_TRUE(m_proposals.empty());
    EXPECT_EQ(text(panel().AnalysisNameTxt()), docpaneltest::AnalysisName);
    EXPECT_FALSE(docDirty());

    // Closed first, so that the content compared below comes from the database and not from the
    // open document.
    panel().closeDoc();
    // Still one analysis on the experiment: the save replaced DR1 and did not add a second one
    // beside it.
    ASSERT_EQ(viewctltest::itemsOf(rawUnit().get(), "Children").size(), 1u);
    load(analysisUnit().get());
    EXPECT_EQ(contentOf(doc().get()), saved);
    EXPECT_EQ(docName(), docpaneltest::AnalysisName);
}

TEST_F(SaveAnalysisTest, SaveAsWritesUnderTheNewNameAndTheDocumentKeepsItsOwn) {
    writeExperiment();
    ASSERT_TRUE(panel().loadDocument(databasePath(), viewer::sample::ProjectName,
                                     viewer::sample::ExperimentName));
    answerDialog("Second look");
    EXPECT_GT(panel().dorviSaveCurrentDoc(true), 0);
    // The proposal is the name the raw load gave the document, one past the single analysis
    // already stored.
    EXPECT_EQ(m_proposals, std::vector<std::string>{"DR2"});
    EXPECT_EQ(text(panel().AnalysisNameTxt()), "Second look");
    // Only the box takes the name typed in the dialog; the document's own DocName stays DR2,
    // although the experiment now has two analyses.
    EXPECT_EQ(docName(), "DR2");
    EXPECT_EQ(viewctltest::itemsOf(rawUnit().get(), "Children").size(), 2u);
}

TEST_F(SaveAnalysisTest, CancelInTheDialogWritesNothing) {
    writeExperiment();
    load(analysisUnit().get());
    setDocDirty(true);
    answerDialog(std::nullopt);
    // Cancel gives 0, where a completed save gives a positive number. The document stays marked as
    // changed, since nothing was written.
    EXPECT_EQ(panel().dorviSaveCurrentDoc(true), 0);
    EXPECT_EQ(m_proposals, std::vector<std::string>{docpaneltest::AnalysisName});
    EXPECT_EQ(text(panel().AnalysisNameTxt()), docpaneltest::AnalysisName);
    EXPECT_TRUE(docDirty());
    EXPECT_EQ(viewctltest::itemsOf(rawUnit().get(), "Children").size(), 1u);
}

TEST_F(SaveAnalysisTest, CurDocExistAsksTheDatabaseWithTheBoxesNames) {
    EXPECT_EQ(panel().curDocExist(), 0); // no document
    writeExperiment();
    load(analysisUnit().get());
    EXPECT_EQ(panel().curDocExist(), -1); // an analysis hangs on the experiment
    // Only the box changes, not the loaded document. The answer still turns from -1 to 0, which
    // shows that the lookup uses the names in the boxes.
    panel().ExpNameTxt().setText(QStringLiteral("Elsewhere"));
    EXPECT_EQ(panel().curDocExist(), 0);
}

// --- the name dialog

struct OkCase {
    std::string typed;
    bool closes;
};

// Tests the dialog's logic without a window: begin sets the proposal, ok decides whether the form
// may close, and finish hands the name back.
class EdocNameModelTest : public viewertest::ViewerServerTest,
                          public ::testing::WithParamInterface<OkCase> {};

TEST_P(EdocNameModelTest, OkRefusesOnlyAnEmptyName) {
    m_boxes->push(ui::Answer::Ok); // the warning's OK
    docpanel::EdocNameModel model;
    model.begin("DR3");
    model.text = GetParam().typed;
    // The order matters, as finish reports what ok decided. The warning comes once, from ok;
    // finish adds no second question.
    EXPECT_EQ(model.ok(), GetParam().closes);
    std::string name = "DR3";
    EXPECT_EQ(model.finish(name), GetParam().closes);
    // A refused name leaves the caller's string at DR3. An accepted one comes back exactly as
    // typed, blanks included.
    EXPECT_EQ(name, GetParam().closes ? GetParam().typed : "DR3");
    const auto questions = m_boxes->questions();
    ASSERT_EQ(questions.size(), GetParam().closes ? 0u : 1u);
    if (!questions.empty()) {
        EXPECT_EQ(questions[0].text, "Please enter a name, or cancel");
        EXPECT_EQ(questions[0].caption, "Save As");
        EXPECT_EQ(questions[0].icon, ui::Icon::Exclamation);
    }
}

// Three blanks count as a name; only a text of length zero is refused.
INSTANTIATE_TEST_SUITE_P(Names, EdocNameModelTest,
                         ::testing::Values(OkCase{"", false}, OkCase{"   ", true},
                                           OkCase{"Mine", true}));

// The application base comes first, so it is constructed before the server fixture and before any
// widget a test creates.
class EdocNameFormTest : public formstest::WithApplication, public viewertest::ViewerServerTest {
protected:
    // Runs the form with the proposal, acting on it once it shows.
    bool run(std::string& name, std::function<void(docpanel::frmGetEdocName&)> act) {
        docpanel::frmGetEdocName form;
        // Queued before the call below, which blocks in its own event loop; the timer fires there,
        // once the form is up. Capturing act by reference works because run does not return until
        // the form has closed.
        QTimer::singleShot(0, &form, [&] { act(form); });
        return form.GetEdocName(name, nullptr);
    }
};

TEST_F(EdocNameFormTest, OkHandsBackTheNameAndCancelKeepsTheProposal) {
    std::string name = "DR3";
    EXPECT_TRUE(run(name, [](docpanel::frmGetEdocName& form) {
        EXPECT_EQ(form.EdtName().text(), QStringLiteral("DR3"));
        // The whole proposal is selected, so typing replaces it.
        EXPECT_EQ(form.EdtName().selectedText(), QStringLiteral("DR3"));
        form.EdtName().setText(QStringLiteral("Fitted"));
        form.findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
    }));
    EXPECT_EQ(name, "Fitted");
    // The second run starts from "Fitted"; the text "Other" is typed but dropped by Cancel.
    EXPECT_FALSE(run(name, [](docpanel::frmGetEdocName& form) {
        form.EdtName().setText(QStringLiteral("Other"));
        form.findChild<QPushButton*>(QStringLiteral("BtnCancel"))->click();
    }));
    EXPECT_EQ(name, "Fitted");
}

TEST_F(EdocNameFormTest, AnEmptyNameKeepsTheFormOpen) {
    std::string name = "DR3";
    // Answers the warning that the empty name brings up.
    m_boxes->push(ui::Answer::Ok);
    EXPECT_FALSE(run(name, [](docpanel::frmGetEdocName& form) {
        form.EdtName().clear();
        form.BtnOk_Click();
        EXPECT_TRUE(form.isVisible());
        // Without this the form would stay open and GetEdocName would not return. Closing the
        // window counts as Cancel, so the result is false and the name stays DR3.
        form.close();
    }));
    EXPECT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(name, "DR3");
}

} // namespace
