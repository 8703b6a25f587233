// The element list window offscreen: it comes and goes with the model, shows the model's
// controls at their design places, and its widgets reach the model's control events; a process
// that ends with it loaded ends cleanly.
#include "Viewer/forms/ElementListForm.h"

#include "Viewer/ViewerState.h"
#include "Viewer/forms/InstallForms.h"
#include "Viewer/modes/ElementList.h"
#include "platform/forms/Forms.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/testsupport/ChildProcess.h"
#include "platform/testsupport/TestSupport.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

class ElementListFormTest : public formstest::WithApplication, public ::testing::Test {
protected:
    ElementListFormTest() {
        viewer::ResetViewerState();
        viewerforms::installElementListForm();
    }
    ~ElementListFormTest() override {
        viewer::ResetViewerState();
        formstest::deleteDeferred();
        viewer::setLibraryFormWindowFactory(viewer::ElementList::FormName, {});
    }

    static viewer::ElementList& model() { return viewer::elementList(); }
    static viewerforms::frmElementList* window() {
        return dynamic_cast<viewerforms::frmElementList*>(forms::Forms::find("frmElementList"));
    }
    // The window once the model's changes are shown.
    static viewerforms::frmElementList& shown() {
        QApplication::processEvents();
        viewerforms::frmElementList* form = window();
        EXPECT_TRUE(form);
        return *form;
    }
};

TEST_F(ElementListFormTest, TheWindowComesAndGoesWithTheModel) {
    EXPECT_FALSE(window()) << "no window before the model loads";
    model().Show();
    ASSERT_TRUE(window());
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->windowTitle().toStdString(), "Element List");
    model().Hide();
    EXPECT_FALSE(window()->isVisible());
    model().Unload();
    EXPECT_FALSE(window());
    formstest::deleteDeferred();
}

TEST_F(ElementListFormTest, TheControlsSitAtTheirDesignPlaces) {
    model().Show();
    viewerforms::frmElementList& form = shown();
    struct Case {
        QWidget* widget;
        QRect pixels; // at 96 dots per inch: 15 twips a pixel
    };
    for (const Case& c :
         {Case{&form.txtOffset(), {6, 75, 69, 18}}, Case{&form.Slammer(), {78, 72, 21, 19}},
          Case{&form.txtBeShift(), {101, 75, 65, 18}}, Case{&form.UndoBtn(), {60, 94, 53, 17}},
          Case{&form.SSScroll1(), {5, 111, 164, 155}}, Case{&form.findBtn(), {124, 274, 47, 23}},
          Case{&form.ESelectBtn(1), {6, 22, 133, 19}}})
        EXPECT_EQ(c.widget->geometry(), c.pixels) << c.widget->objectName().toStdString();
    EXPECT_EQ(form.size(), QSize(178, 329));
    EXPECT_TRUE(form.BGck().button(2)->isChecked()) << "Shirley at design";
    EXPECT_FALSE(form.UndoBtn().isEnabled());
    EXPECT_FALSE(form.ESelectBtn(0).isVisibleTo(&form)) << "a new window shows no element buttons";
}

TEST_F(ElementListFormTest, TheWidgetsReachTheModel) {
    model().Show();
    viewerforms::frmElementList& form = shown();
    form.BGck().button(1)->click();
    EXPECT_EQ(model().BGck, 1);
    form.AddThird().click();
    EXPECT_TRUE(model().AddThird);
    QTest::keyClicks(&form.txtBeShift(), "x");
    EXPECT_EQ(model().txtBeShift, "0") << "no number: the box is reset";
    EXPECT_EQ(form.txtBeShift().text().toStdString(), "0");
    QTest::keyClicks(&form.findTxt(), "Au");
    EXPECT_EQ(model().findTxt, "Au");
}

TEST_F(ElementListFormTest, ModelChangesAreShown) {
    model().Show();
    model().ESelectBtn[0] = {"C 1s - 284.5", true, "3"};
    model().Caption = "Peak 1";
    model().UndoBtnEnabled = true;
    model().changed();
    viewerforms::frmElementList& form = shown();
    EXPECT_TRUE(form.ESelectBtn(0).isVisibleTo(&form));
    EXPECT_EQ(form.ESelectBtn(0).text().toStdString(), "C 1s - 284.5");
    EXPECT_EQ(form.windowTitle().toStdString(), "Peak 1");
    EXPECT_TRUE(form.UndoBtn().isEnabled());
}

TEST_F(ElementListFormTest, TheCloseButtonAndTheFrameUnloadTheModel) {
    for (const bool byFrame : {false, true}) {
        model().Show();
        viewerforms::frmElementList& form = shown();
        if (byFrame)
            form.close();
        else
            form.CloseBtn().click();
        EXPECT_FALSE(model().loaded()) << byFrame;
        EXPECT_FALSE(window()) << byFrame;
        formstest::deleteDeferred();
    }
}

constexpr const char* ElementListExitChild = "MIRLVIEWER_ELEMENT_LIST_EXIT_CHILD";

// The child: the viewer's state made before the registry of forms, as a program that links the
// view may make it, then the forms installed and the element list shown; the process ends with the
// list loaded and the application object standing.
TEST(ElementListAtExitChild, EndsWithTheListLoaded) {
    if (!std::getenv(ElementListExitChild))
        GTEST_SKIP() << "the exit test's child process";
    formstest::application();
    viewer::viewerState();
    viewerforms::InstallForms();
    viewer::elementList().Show();
    ASSERT_NE(forms::Forms::find("frmElementList"), nullptr);
}

TEST(ElementListAtExit, AProcessThatEndsWithTheListLoadedEndsCleanly) {
    if (std::getenv(ElementListExitChild))
        GTEST_SKIP() << "the parent's part";
    const testsupport::TempDir folder;
    ::setenv(ElementListExitChild, "1", 1);
    const testsupport::ChildEnd ended =
        testsupport::runToEnd(std::filesystem::canonical("/proc/self/exe").string(),
                              {"--gtest_filter=ElementListAtExitChild.*"}, folder / "child.txt");
    ::unsetenv(ElementListExitChild);
    EXPECT_EQ(ended.code, 0) << ended.output;
    EXPECT_NE(ended.output.find("[       OK ] ElementListAtExitChild.EndsWithTheListLoaded"),
              std::string::npos)
        << ended.output;
    EXPECT_EQ(ended.output.find("Sanitizer"), std::string::npos) << ended.output;
}

} // namespace
