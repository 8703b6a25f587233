// The windows of the five recipe dialogs over their models (RecipeDialogs.h): frmNewRecipe,
// frmrecipebrowse, frmSaveRecipe, frmSaveExp and frmOverWriteConfirm. Each shows its model's
// boxes and state, writes the user's typing into the model and calls its buttons; it hides when
// the model hides. Sizes are the forms' own, in twips.
#pragma once

#include "capture/recipe/RecipeDialogs.h"
#include "platform/forms/Form.h"

#include <QDialog>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;

namespace capture::recipeforms {

using capture::recipe::NewRecipeForm;
using capture::recipe::OverWriteConfirmForm;
using capture::recipe::RecipeBrowseForm;
using capture::recipe::SaveExpForm;
using capture::recipe::SaveRecipeForm;

class frmrecipebrowse : public forms::Form<QDialog> {
public:
    explicit frmrecipebrowse(RecipeBrowseForm& model, QWidget* parent = nullptr);

protected:
    bool QueryUnload(forms::UnloadMode mode) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    RecipeBrowseForm& m_model;
    ui::Subscription m_changed;
    QLineEdit* m_dbname = nullptr;
    QTreeWidget* m_tree = nullptr;
    bool m_refreshing = false;
};

class frmNewRecipe : public forms::Form<QDialog> {
public:
    frmNewRecipe(NewRecipeForm& model, RecipeBrowseForm& browse, QWidget* parent = nullptr);

protected:
    bool QueryUnload(forms::UnloadMode mode) override;

private:
    void refresh();
    NewRecipeForm& m_model;
    ui::Subscription m_changed;
    QLineEdit* m_category = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
};

class frmSaveRecipe : public forms::Form<QDialog> {
public:
    frmSaveRecipe(SaveRecipeForm& model, RecipeBrowseForm& browse, QWidget* parent = nullptr);

protected:
    bool QueryUnload(forms::UnloadMode mode) override;

private:
    void refresh();
    SaveRecipeForm& m_model;
    ui::Subscription m_changed;
    std::vector<QWidget*> m_saveAs;   // shown in the save-as layout
    std::vector<QWidget*> m_standard; // ContinueBtn and Contlbl
    QLineEdit* m_project = nullptr;
    QLineEdit* m_category = nullptr;
    QLineEdit* m_recipe = nullptr;
    QLineEdit* m_description = nullptr;
};

class frmSaveExp : public forms::Form<QDialog> {
public:
    explicit frmSaveExp(SaveExpForm& model, QWidget* parent = nullptr);

protected:
    bool QueryUnload(forms::UnloadMode mode) override;

private:
    void refresh();
    SaveExpForm& m_model;
    ui::Subscription m_changed;
    QLineEdit* m_project = nullptr;
    QLineEdit* m_category = nullptr;
    QLineEdit* m_recipe = nullptr;
    QLineEdit* m_description = nullptr;
};

class frmOverWriteConfirm : public forms::Form<QDialog> {
public:
    explicit frmOverWriteConfirm(OverWriteConfirmForm& model, QWidget* parent = nullptr);

protected:
    bool QueryUnload(forms::UnloadMode mode) override;

private:
    OverWriteConfirmForm& m_model;
    QLineEdit* m_name = nullptr;
};

// Shows a form modeless (modal when asked) and returns when its model is no longer visible, the
// other windows working meanwhile.
void ShowWhileVisible(QWidget& form, const std::function<bool()>& visible, bool modal);

} // namespace capture::recipeforms
