#include "RequestFixture.h"
#include "analysis/dialogs/AnnotationForm.h"
#include "analysis/dialogs/BackupForm.h"
#include "analysis/dialogs/DocSaveAsForm.h"
#include "analysis/dialogs/HelpInfoForm.h"
#include "platform/forms/tests/TestApplication.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace analysisforms;

using formstest::child;
using formstest::grab;

// Runs the act once the wait that follows has begun.
void whenWaiting(std::function<void()> act) {
    QTimer::singleShot(0, [act = std::move(act)] { act(); });
}

class FormsTest : public formstest::WithApplication,
                  public requesttest::RequestFixture,
                  public ::testing::Test {};

TEST_F(FormsTest, GetSaveAsHandsTheThreeTextsBackInOrder) {
    frmDocSaveAs form;
    EXPECT_EQ(form.windowTitle(), "Save As");
    EXPECT_EQ(child<QPushButton>(form, "OKBtn").text(), "&Continue");
    EXPECT_EQ(child<QLabel>(form, "Label3").text(), "Document File:");

    SaveAsTexts texts{"/data/P.mdb", "Analysis 1", "First look"};
    whenWaiting([&] {
        grab(form, "frmDocSaveAs");
        child<QPushButton>(form, "OKBtn").click();
    });
    EXPECT_TRUE(form.GetSaveAs(texts));
    EXPECT_EQ(texts, (SaveAsTexts{"/data/P.mdb", "Analysis 1", "First look"}));
    EXPECT_FALSE(form.isVisible());

    whenWaiting([&] {
        child<QLineEdit>(form, "MDBPathtxt").setText("/data/Q.mdb");
        child<QLineEdit>(form, "Dnametxt").setText("Analysis 2");
        child<QLineEdit>(form, "Ddesctxt").setText("Second look");
        child<QPushButton>(form, "Command1").click(); // no action
        EXPECT_TRUE(form.isVisible());
        child<QPushButton>(form, "OKBtn").click();
    });
    EXPECT_TRUE(form.GetSaveAs(texts));
    EXPECT_EQ(texts, (SaveAsTexts{"/data/Q.mdb", "Analysis 2", "Second look"}));
}

TEST_F(FormsTest, TheBackupFormRecordsOnBackupNowAndClosesOnBoth) {
    const std::string project = file("Project.mdb", "data");
    {
        frmBackup form("");
        EXPECT_FALSE(form.FormLoad());
        EXPECT_FALSE(form.loaded());
    }
    frmBackup form(project);
    EXPECT_EQ(form.windowTitle(), "Backup the current database.");
    ASSERT_TRUE(form.FormLoad());
    auto& destination = child<QLineEdit>(form, "Backuptxt");
    EXPECT_EQ(destination.text().toStdString(), project + ".bak");
    form.show();
    grab(form, "frmBackup");

    messages().pushFile(path("Copy.mdb"));
    child<QPushButton>(form, "DbBrowse").click();
    EXPECT_EQ(destination.text().toStdString(), path("Copy.mdb"));

    answer({ui::Answer::No});
    child<QPushButton>(form, "UpdateBtn").click();
    EXPECT_TRUE(form.isVisible());
    answer({ui::Answer::Yes});
    child<QPushButton>(form, "UpdateBtn").click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(request(analysis::BackupDestValue), path("Copy.mdb"));

    frmBackup cancelled(project);
    ASSERT_TRUE(cancelled.FormLoad());
    cancelled.show();
    child<QPushButton>(cancelled, "CancelBtn").click();
    EXPECT_FALSE(cancelled.isVisible());
    EXPECT_FALSE(cancelled.loaded());
}

TEST_F(FormsTest, TheAboutBoxShowsTheDecodedConfigurationAndIsReused) {
    frmHelpInfo& about = ShowAboutBox(nullptr);
    EXPECT_EQ(about.windowTitle(), "Help Information About Mirl Analysis");
    EXPECT_TRUE(about.isVisible());
    const struct Case {
        const char* label;
        const char* text;
    } cases[] = {{"lblSoftTitle", "Mirl Data Analysis 7"},
                 {"lblOPSym", "Win XP or Win 7"},
                 {"lblSystemBus", "None"},
                 {"lblMotionInt", "None"},
                 {"lblJoystick", "None"}};
    for (const Case& c : cases)
        EXPECT_EQ(child<QLabel>(about, c.label).text(), c.text) << c.label;
    EXPECT_FALSE(child<QLabel>(about, "lblVersion").text().isEmpty());
    grab(about, "frmHelpInfo");
    EXPECT_EQ(&ShowAboutBox(nullptr), &about);

    child<QPushButton>(about, "Command1").click();
    EXPECT_FALSE(about.isVisible());
    formstest::deleteDeferred();
}

TEST_F(FormsTest, TheAnnotationDialogHandsTypedTextsBackAndDoneKeepsDeleteTrue) {
    frmTextProp form;
    EXPECT_EQ(form.windowTitle(), "Change Annotation Properties");
    for (const bool callerSet : {false, true}) {
        form.DeleteTrue = callerSet;
        whenWaiting([&] {
            child<QLineEdit>(form, "Pitchtxt").setText("twelve");
            child<QComboBox>(form, "colortxt").setEditText("Teal");
            grab(form, "frmTextProp");
            child<QPushButton>(form, "cmdDone").click();
        });
        forms::showAndWait(form);
        EXPECT_EQ(form.DeleteTrue, callerSet);
        EXPECT_EQ(form.boxes().Pitchtxt, "twelve");
        EXPECT_EQ(form.boxes().colortxt, "Teal");
    }
    form.DeleteTrue = false;
    form.show();
    child<QPushButton>(form, "cmdDelete").click();
    EXPECT_TRUE(form.DeleteTrue);
    EXPECT_FALSE(form.isVisible());
}

} // namespace
