// The recipe dialogs offscreen, with the recipe panel: the save dialog's two layouts, the boxes
// written into the model, the browse tree picked with the mouse. With VELTRO_SHOTS naming a
// folder, the windows are saved there as PNG files.
#include "capture/recipe/forms/RecipeDialogForms.h"

#include "capture/recipe/forms/RecipePanel.h"
#include "capture/testsupport/RecipeFixture.h"
#include "platform/forms/tests/TestApplication.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>

namespace {

using namespace capture::recipeforms;

class RecipeDialogFormsTest : public capturetest::RecipeFixture, formstest::WithApplication {
protected:
    void shot(QWidget& form, const char* name) {
        if (const char* folder = std::getenv("VELTRO_SHOTS"))
            form.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }
};

TEST_F(RecipeDialogFormsTest, TheSaveDialogShowsItsLayoutsAndAnswersThroughItsModel) {
    capture::recipe::SaveRecipeForm model;
    capture::recipe::RecipeBrowseForm browse;
    frmSaveRecipe form(model, browse);
    model.shown();
    model.SaveAsLayout = true;
    model.ProjectTxt = m_projectPath.string();
    model.Changed.fire();
    form.show();
    EXPECT_TRUE(form.findChild<QLineEdit*>("ProjectTxt")->isVisible());
    EXPECT_FALSE(form.findChild<QPushButton*>("ContinueBtn")->isVisible());
    QTest::keyClicks(form.findChild<QLineEdit*>("RecipeTxt"), "Au 4f");
    EXPECT_EQ(model.RecipeTxt, "Au 4f");
    shot(form, "save_recipe");
    model.SaveAsLayout = false;
    model.Changed.fire();
    EXPECT_FALSE(form.findChild<QLineEdit*>("ProjectTxt")->isVisible());
    QTest::mouseClick(form.findChild<QPushButton*>("OverWriteBtn"), Qt::LeftButton);
    EXPECT_EQ(model.UserResponse, 1);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(RecipeDialogFormsTest, TheBrowseTreeIsPickedWithTheMouse) {
    addRecipe(*m_project, "Lab", "Au 4f", {});
    capture::recipe::RecipeBrowseForm model;
    model.SetDatabasePath(m_projectPath.string());
    model.shown();
    frmrecipebrowse form(model);
    form.show();
    auto* tree = form.findChild<QTreeWidget*>("TreeView1");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    EXPECT_EQ(model.SelectedNode(), 1);
    shot(form, "recipe_browse");
    QTest::mouseClick(form.findChild<QPushButton*>("PasteBtn"), Qt::LeftButton);
    EXPECT_EQ(model.exitflag(), 1);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(RecipeDialogFormsTest, ThePanelFollowsTheRecipeObject) {
    RecipePanel panel;
    m_script.Bind(panel.Controls());
    addRecipe(*m_project, "Lab", "shown", {survey("4")});
    ASSERT_TRUE(m_script.LoadScriptType(m_projectPath.string(), "Lab", "shown", true, std::nullopt,
                                        "Normal"));
    panel.resize(1200, 400);
    panel.show();
    m_script.SetScriptState(false);
    EXPECT_FALSE(panel.findChild<QPushButton*>("NewBtn")->isVisible());
    m_script.SetScriptState(true);
    m_script.SetScanning(true);
    EXPECT_TRUE(panel.findChild<QPushButton*>("cancelbtn")->isVisible());
    EXPECT_EQ(panel.findChild<QLineEdit*>("TopToBotTm")->text(), "0:02:00");
    shot(panel, "recipe_panel");
    m_script.Bind({});
}

} // namespace
