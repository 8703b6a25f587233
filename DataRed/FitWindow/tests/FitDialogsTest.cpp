/*
 * Drives the real Qt dialogs of the fitting window without a user. A modal call blocks its caller,
 * so each test first arms whenModalShows, whose timer fires inside the dialog's own event loop,
 * fills in or clicks the widgets and thereby lets the call return. TQtFitDialogs turns the button
 * pressed into a return value, which is what the tests then check. The last test runs the whole
 * chain from constraint editor through dialog to the session's peaks.
 */
#include "DataRed/FitWindow/ConstraintEditor.h"
#include "DataRed/FitWindow/DialogDeletePeak.h"
#include "DataRed/FitWindow/DlgConstraints.h"
#include "DataRed/FitWindow/DlgPeakName.h"
#include "DataRed/FitWindow/FitSession.h"
#include "DataRed/FitWindow/OKBottomDlg.h"
#include "DataRed/FitWindow/QtFitDialogs.h"
#include "DataRed/FitWindow/tests/FitWindowTestSupport.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using fitwindowtest::application;
using fitwindowtest::ScriptedBoxes;
using fitwindowtest::whenModalShows;

// Sends real key presses because QLineEdit emits textEdited for user input but not for setText.
// Selecting all first makes the first character replace the old text.
void typeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
    }
}

class FitDialogsTest : public ::testing::Test {
protected:
    // Qt needs a QApplication before the first widget is built; repeated calls return the same
    // one.
    void SetUp() override { application(); }
};

TEST_F(FitDialogsTest, TypingARatioSelectsTheRatioAndTypingAnIntervalTheInterval) {
    TDlgConstraints dialog(nullptr);
    TConstraintDialogModel model;
    model.Caption = "Edit Constraints for Peak Pk02";
    model.GroupCaption = "Constrain Peak Pk02 Center";
    model.MasterParams = {"Center", "Width", "Height", "%Asymm", "%Gauss"};
    model.IntervalText = "1.5";
    model.RatioText = "0.5";
    model.RatioSelected = false;
    dialog.Load(model);
    EXPECT_EQ(dialog.windowTitle(), "Edit Constraints for Peak Pk02");
    EXPECT_EQ(dialog.GBConstraints->title(), "Constrain Peak Pk02 Center");
    EXPECT_TRUE(dialog.RBInterval->isChecked());
    // No radio button is clicked here: the typing alone moves the selection, in both directions.
    typeInto(dialog.EditRatio, "2");
    EXPECT_TRUE(dialog.RBRatio->isChecked());
    EXPECT_FALSE(dialog.RBInterval->isChecked());
    typeInto(dialog.EditInterval, "3");
    EXPECT_TRUE(dialog.RBInterval->isChecked());
    EXPECT_FALSE(dialog.RBRatio->isChecked());
    TConstraintDialogModel read;
    dialog.Store(read);
    EXPECT_EQ(read.IntervalText, "3");
    EXPECT_EQ(read.RatioText, "2");
    EXPECT_FALSE(read.RatioSelected);
}

TEST_F(FitDialogsTest, PeakNameDialogClosedKeepsTheNameAndOkTakesTheText) {
    TDlgPeakName dialog(nullptr, "Pk01", 284.6);
    EXPECT_EQ(dialog.Label1->text(), "New name for peak at 284.60");
    EXPECT_EQ(dialog.Edit1->text(), "Pk01");
    EXPECT_EQ(dialog.windowTitle(), "Name Peak");

    TQtFitDialogs dialogs(nullptr);
    // Closing gives nullopt, which differs from a name, even an empty one, confirmed with the
    // button.
    whenModalShows<TDlgPeakName>([](TDlgPeakName& d) { d.reject(); });
    EXPECT_EQ(dialogs.AskPeakName("Pk01", 284.6), std::nullopt);
    whenModalShows<TDlgPeakName>([](TDlgPeakName& d) {
        d.Edit1->setText("C=O");
        d.Button1->click();
    });
    EXPECT_EQ(dialogs.AskPeakName("Pk01", 284.6), std::optional<std::string>("C=O"));
}

TEST_F(FitDialogsTest, DeleteDialogListsDependentsAndNoIsTheDefault) {
    // Three levels: the peak to delete, its parameter, and the dependent that follows it. The leaf
    // is therefore read as child(0) of child(0) of the top item.
    PKFIT::TDeleteTreeNode root{"Pk01", {{"Width", {{"Pk02--Width--Width", {}}}}}};
    TQtFitDialogs dialogs(nullptr);
    QString rootText;
    QString leafText;
    whenModalShows<TDialogDeletePeak>([&](TDialogDeletePeak& d) {
        EXPECT_EQ(d.windowTitle(), "Delete Peak with Dependents");
        EXPECT_TRUE(d.Button2->isDefault());
        rootText = d.TreeView1->topLevelItem(0)->text(0);
        leafText = d.TreeView1->topLevelItem(0)->child(0)->child(0)->text(0);
        d.Button2->click();
    });
    EXPECT_FALSE(dialogs.ConfirmDeleteWithDependents(root));
    EXPECT_EQ(rootText, "Pk01");
    EXPECT_EQ(leafText, "Pk02--Width--Width");
    whenModalShows<TDialogDeletePeak>([](TDialogDeletePeak& d) { d.Button1->click(); });
    EXPECT_TRUE(dialogs.ConfirmDeleteWithDependents(root));
}

TEST_F(FitDialogsTest, LoadErrorDialogShowsTheLinesAndAbortGivesUp) {
    TQtFitDialogs dialogs(nullptr);
    QString lines;
    whenModalShows<TOKBottomDlg>([&](TOKBottomDlg& d) {
        lines = d.Memo1->toPlainText();
        EXPECT_EQ(d.OKBtn->text(), "Continue...");
        // Cancelling must yield false, so that the caller can give up the load; only the other
        // button yields true.
        d.CancelBtn->click();
    });
    EXPECT_FALSE(dialogs.ContinueAfterLoadErrors({"Peak 'a' has invalid mean: 1.0", "two"}));
    EXPECT_EQ(lines, "Peak 'a' has invalid mean: 1.0\ntwo");
    whenModalShows<TOKBottomDlg>([](TOKBottomDlg& d) { d.OKBtn->click(); });
    EXPECT_TRUE(dialogs.ContinueAfterLoadErrors({"x"}));
}

TEST_F(FitDialogsTest, TieDialogRefusesACycleAndIsShownAgain) {
    ScriptedBoxes boxes;
    TQtFitDialogs dialogs(nullptr);
    TSpecChartModel chart;
    const auto counts = fitwindowtest::TwoPeakRegion::Counts();
    chart.AttachData("C 1s", fitwindowtest::TwoPeakRegion::Npts, nullptr, counts, 20.0, 280.0);
    TFitSession session(dialogs);
    session.AttachChart(&chart);
    ASSERT_TRUE(session.BeginPeakEdit(10, 90, std::nullopt));
    PKFIT::Peak* a = session.AddPeakAtEnergy(284.5);
    PKFIT::Peak* b = session.AddPeakAtEnergy(288.0);
    // b's width now follows a's, so tying a's width to b's in the dialog would close a loop.
    ASSERT_TRUE(b->ConstrainParam(PKFIT::ptWidth, a, PKFIT::ptWidth, PKFIT::RelationFraction, 1));

    int shown = 0;
    whenModalShows<TDlgConstraints>([&](TDlgConstraints& d) {
        ++shown;
        EXPECT_EQ(d.CBMasterPeak->currentText(), "Pk02");
        d.CBMasterParam->setCurrentIndex(1); // "Width": a's width to b's, which follows a's
        // The second handler has to be armed before OK is clicked, since the click leads to the
        // refusal and then to the next dialog, while this handler is no longer waiting.
        whenModalShows<TDlgConstraints>([&](TDlgConstraints& again) {
            ++shown;
            again.ButtonCancel->click();
        });
        d.ButtonOK->click();
    });
    // Cancelling the second dialog ends the retry, so the edit counts as not made and a's width
    // stays free (state 0).
    EXPECT_FALSE(TConstraintEditor(session).ConstrainOne(a, PKFIT::ptWidth));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Constraints cannot be self-referring"});
    EXPECT_EQ(a->ConstraintState(PKFIT::ptWidth), 0);
}

} // namespace
