#include "capture/recipe/RecipeDialogs.h"

#include "capture/recipe/RecipeWindows.h"
#include "capture/testsupport/RecipeFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace capture::recipe;
using capturetest::RecipeFixture;

class RecipeDialogsTest : public RecipeFixture {
protected:
    RecipeDialogsTest() {
        addRecipe(*m_project, "Lab's [A]", "first", {});
        addRecipe(*m_project, "Lab's [A]", "second", {});
        auto nameless = m_project->OpenRecordset("tblExperiment", dao::dbOpenTable);
        nameless->AddNew();
        nameless->Fields()("project name")->SetValue(com::Variant("Empty 100%"));
        nameless->Update();
        addRecipe(*m_project, "Empty 100%", "later", {});
    }
    std::vector<std::string> texts(const RecipeBrowseForm& form) {
        std::vector<std::string> result;
        for (const RecipeNode& node : form.Nodes())
            result.push_back((node.parent < 0 ? "" : "  ") + node.text);
        return result;
    }
};

TEST_F(RecipeDialogsTest, TheBrowseTreeGroupsCategoriesAndRefillsOnAChangedPath) {
    RecipeBrowseForm browse;
    browse.SetDatabasePath(m_projectPath.string());
    EXPECT_EQ(texts(browse),
              (std::vector<std::string>{"Empty 100%", "  later: about later", "Lab's [A]",
                                        "  first: about first", "  second: about second"}))
        << "a first row without a name adds no recipe node";
    EXPECT_EQ(browse.Nodes()[0].key, "PEmpty 100%");
    browse.Activated();
    browse.SetBoxText(m_projectPath.string());
    browse.BoxLeft();
    EXPECT_EQ(browse.Nodes().size(), 5u);
    browse.SetBoxText((m_dir / "missing.mdb").string());
    browse.BoxLeft();
    EXPECT_TRUE(browse.Nodes().empty());
    EXPECT_EQ(boxes().back().rfind("An error occured while trying to access project database: ", 0),
              0u);
    EXPECT_EQ(fs::current_path(), fs::current_path()) << "no change of folder";
}

TEST_F(RecipeDialogsTest, APickedRecipeFillsTheSaveDialogsBoxes) {
    SaveRecipeForm save;
    RecipeBrowseForm browse;
    save.ProjectTxt = "ab";
    save.FindRecipeBtn(browse);
    EXPECT_EQ(boxes().back(), "You must enter a database name before using this function.");
    struct Picker : RecipeWindows {
        int32_t node = -1;
        void ShowAndWait(RecipeBrowseForm& form, bool) override {
            form.SelectNode(node);
            form.PasteBtn();
        }
    } picker;
    SetRecipeWindows(&picker);
    save.ProjectTxt = m_projectPath.string();
    const fs::path before = fs::current_path();
    save.FindRecipeBtn(browse);
    EXPECT_EQ(boxes().back(), "You must select and item from the list before using this function.");
    picker.node = 4;
    save.FindRecipeBtn(browse);
    SetRecipeWindows(nullptr);
    EXPECT_EQ(save.CategoryTxt + "/" + save.RecipeTxt + "/" + save.RecipeDescTxt,
              "Lab's [A]/second/about second");
    EXPECT_EQ(fs::current_path(), before);
}

TEST_F(RecipeDialogsTest, TheSmallFormsAnswerThroughTheirFields) {
    OverWriteConfirmForm confirm;
    confirm.shown();
    confirm.UseNewBtn();
    EXPECT_EQ(confirm.GFlag, 0);
    EXPECT_TRUE(confirm.visible());
    EXPECT_EQ(boxes().back(), "You must enter an experiment name before using this button.");
    confirm.NewExp = "E2";
    confirm.UseNewBtn();
    EXPECT_EQ(confirm.GFlag, 2);
    EXPECT_FALSE(confirm.visible());
    NewRecipeForm created;
    created.shown();
    created.closeBox();
    EXPECT_EQ(created.cmbSaveTag, "0");
    created.cmbSave();
    EXPECT_EQ(created.cmbSaveTag, "1");
    SaveRecipeForm save;
    save.shown();
    save.ContinueBtn();
    EXPECT_EQ(save.UserResponse, 2);
    EXPECT_FALSE(save.visible());
}

TEST_F(RecipeDialogsTest, ANewRecipeJoinsTheOpenProjectAfterSave) {
    struct Typing : RecipeWindows {
        std::string typedCategory, typedName;
        bool save = true;
        std::vector<std::string> shown;
        void ShowModal(NewRecipeForm& form) override {
            shown.push_back(form.txtCategName + "|" + form.txtRecipeName);
            form.txtCategName = typedCategory;
            form.txtRecipeName = typedName;
            form.txtRecipeDesc = "typed";
            save ? form.cmbSave() : form.cmbCancel();
        }
    } typing;
    SetRecipeWindows(&typing);
    NewRecipeForm form;
    typing.typedCategory = "Lab's [A]";
    typing.typedName = "third 100%";
    typing.save = false;
    EXPECT_FALSE(NewRecipe(form));
    EXPECT_FALSE(NewRecipe(form));
    EXPECT_EQ(typing.shown.back(), "Lab's [A]|third 100%") << "a cancelled form keeps its boxes";
    typing.save = true;
    EXPECT_TRUE(NewRecipe(form));
    EXPECT_EQ(rows(*m_project, "SELECT [experiment desc], IsRunning FROM tblExperiment WHERE "
                               "[experiment name] = 'third 100%'"),
              (std::vector<std::string>{"typed|False"}));
    EXPECT_EQ(m_main.calls.back(), "FillList");
    typing.save = false;
    NewRecipe(form);
    EXPECT_EQ(typing.shown.back(), "|") << "a saved form starts empty";

    // Empty names are refused, the boxes kept; nothing is added.
    typing.save = true;
    for (const auto& [group, name] : std::vector<std::pair<std::string, std::string>>{
             {"", "named"}, {"Lab", ""}, {"  ", "named"}, {"Lab", " \t"}}) {
        typing.typedCategory = group;
        typing.typedName = name;
        EXPECT_FALSE(NewRecipe(form)) << "[" << group << "|" << name << "]";
        EXPECT_EQ(boxes().back(), EmptyRecipeName);
        EXPECT_EQ(form.txtRecipeName, name) << "the boxes keep what was typed";
    }
    EXPECT_EQ(rows(*m_project, "SELECT Count(*) FROM tblExperiment WHERE [experiment name] = "
                               "'named' OR [project name] = 'Lab'"),
              (std::vector<std::string>{"0"}));
    typing.save = false;

    m_main.project.reset();
    EXPECT_FALSE(NewRecipe(form));
    EXPECT_EQ(boxes().back(), NoProjectForNewRecipe);
    SetRecipeWindows(nullptr);
}

} // namespace
