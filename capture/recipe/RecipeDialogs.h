// The five small forms of the recipe commands, as models free of any GUI toolkit: frmNewRecipe
// (the names of a new recipe), frmrecipebrowse (the recipes of a database as a tree, to pick
// one), frmSaveRecipe (save, continue or cancel a changed recipe; with its save-as layout, where
// and under which names), frmSaveExp (where and under which names to save the Normal recipe) and
// frmOverWriteConfirm (a new experiment name before an experiment is overwritten). Each keeps the
// texts of its boxes and its answer; its window shows them, writes the user's typing into them
// and calls its buttons. None changes a recipe table. A database is opened read-only for browsing
// and only its base tables are read; the process's current folder is never changed.
#pragma once

#include "platform/ui/Event.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace capture::recipe {

// A node of frmrecipebrowse's tree: a category (key "P" + category, tag its first recipe's ID)
// or a recipe under it (key "E" + ID, text name + ": " + description, tag the ID).
struct RecipeNode {
    std::string key;
    std::string text;
    std::string tag;
    int32_t parent = -1;
};

class RecipeBrowseForm {
public:
    static constexpr const char* Caption = "Bowse for experiment.";

    // DatabasePath: the box; a non-empty text refills the tree.
    const std::string& DatabasePath() const { return m_dbname; }
    void SetDatabasePath(const std::string& path);
    // The user's typing into the box (no refill until it loses the focus).
    void SetBoxText(const std::string& text) { m_dbname = text; }
    // The form is activated, or the box gets the focus: the text to compare with.
    void Activated() { m_olddbname = m_dbname; }
    // The box loses the focus: a changed text (compared with case) refills the tree.
    void BoxLeft();
    void FillList();
    void DbBrowse();

    const std::vector<RecipeNode>& Nodes() const { return m_nodes; }
    int32_t SelectedNode() const { return m_selected; }
    void SelectNode(int32_t node) { m_selected = node; }

    void PasteBtn() { close(1); }
    void Cancelbtn() { close(2); }
    int16_t exitflag() const { return m_exitflag; }
    bool visible() const { return m_visible; }
    void shown() { m_visible = true; }

    ui::Event<> Changed;

private:
    void close(int16_t flag);

    std::string m_dbname;
    std::string m_olddbname;
    std::vector<RecipeNode> m_nodes;
    int32_t m_selected = -1;
    int16_t m_exitflag = 0;
    bool m_visible = false;
};

// Copies the names of the recipe picked in the browse form into three boxes: what the Browse
// command of frmNewRecipe and FindRecipeBtn of frmSaveRecipe share. The recipe is looked up in
// the database the browse form shows. False when nothing was copied (a message told why).
struct PickedRecipe {
    std::string category, name, description;
};
bool CopyPickedRecipe(RecipeBrowseForm& browse, PickedRecipe& into);

class NewRecipeForm {
public:
    static constexpr const char* Caption = "Save MRS Table as a new Recipe";
    std::string txtCategName, txtRecipeName, txtRecipeDesc;
    // The mark on the Save button: "1" after Save, "0" after Cancel or the close box.
    std::string cmbSaveTag = "0";

    void cmbSave() { close("1"); }
    void cmbCancel() { close("0"); }
    void closeBox() { close("0"); }
    // Browse: the recipes of the open project database, picked modally.
    void cmbBrowse(RecipeBrowseForm& browse);
    bool visible() const { return m_visible; }
    void shown() { m_visible = true; }

    ui::Event<> Changed;

private:
    void close(const char* mark);
    bool m_visible = false;
};

inline constexpr const char* NoProjectForNewRecipe =
    "You must open a project database before using this function.";
inline constexpr const char* EmptyRecipeName =
    "A recipe needs a category name and a recipe name.  Nothing was added.";

// The main window's tool "Newrecipe": frmNewRecipe shown modally over the open project database;
// after Save a recipe of the typed category, name and description joins the database's recipes,
// the project tree is refilled and the boxes start empty at the next opening, while after Cancel
// they keep what was typed. Refused without an open project database, and after Save with an
// empty category or recipe name. True when a recipe was added.
bool NewRecipe(NewRecipeForm& form);

class SaveRecipeForm {
public:
    static constexpr const char* StandardCaption = "The recipe defined below has changed";
    static constexpr int32_t StandardHeight = 3930;
    static constexpr int32_t SaveAsHeight = 3570;

    std::string Caption = StandardCaption;
    std::string ProjectTxt, CategoryTxt, RecipeTxt, RecipeDescTxt;
    int32_t Height = StandardHeight;
    // The save-as layout: the location labels, boxes and picture buttons shown, ContinueBtn and
    // Contlbl hidden; the standard layout the other way round.
    bool SaveAsLayout = false;
    int16_t UserResponse = 0;

    void AbortBtn() { answer(3); }
    void OverWriteBtn() { answer(1); }
    void ContinueBtn() { answer(2); }
    void BrowseBtn();
    void FindRecipeBtn(RecipeBrowseForm& browse);
    bool visible() const { return m_visible; }
    void shown() {
        m_visible = true;
        UserResponse = 0;
    }

    ui::Event<> Changed;

private:
    void answer(int16_t response);
    bool m_visible = false;
};

class SaveExpForm {
public:
    static constexpr const char* Caption = "Save Experiment As";
    std::string ProjectTxt, CategoryTxt, RecipeTxt, RecipeDescTxt;

    void ContinueBtn();
    void BrowseBtn();
    bool visible() const { return m_visible; }
    void shown() { m_visible = true; }

    ui::Event<> Changed;

private:
    bool m_visible = false;
};

class OverWriteConfirmForm {
public:
    static constexpr const char* Caption = "You are about to over write an experiment!";
    std::string NewExp;
    std::string Projecttxt = "Text1";
    int16_t GFlag = 0;

    void CancelBtn();
    // Continue: with a name, GFlag 2 and hidden; without one, a message and the form stays.
    void UseNewBtn();
    bool visible() const { return m_visible; }
    void shown() { m_visible = true; }

private:
    bool m_visible = false;
};

} // namespace capture::recipe
