// The recipe code's forms on screen (RecipeWindows of RecipeDialogs.h): the template editors,
// loaded over the current project database and placed where the recipe grid asks, and the recipe
// dialogs, each made once and shown until its model hides it. Installed by the program that hosts
// the recipe grid; the position table and the motion panel belong to the stage's windows.
#pragma once

#include "capture/recipe/RecipeDialogs.h"
#include "capture/recipe/RecipeWindows.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace capture::recipeforms {

class QtRecipeWindows : public capture::recipe::RecipeWindows {
public:
    explicit QtRecipeWindows(QWidget* owner);
    ~QtRecipeWindows() override;

    void ShowAndWait(capture::recipe::SaveRecipeForm& form) override;
    void ShowAndWait(capture::recipe::SaveExpForm& form) override;
    void ShowAndWait(capture::recipe::RecipeBrowseForm& form, bool modal) override;
    void ShowModal(capture::recipe::NewRecipeForm& form) override;
    bool IsFormLoaded(std::string_view name) override;
    void Move(const std::string& form, int32_t left, int32_t top) override;
    void Bind(const std::string& form, grid::Spread& grid, int32_t row, int32_t col) override;
    void Show(const std::string& form) override;
    void DoEvents() override;

private:
    QWidget* editor(const std::string& form);

    QPointer<QWidget> m_owner;
    capture::recipe::RecipeBrowseForm m_browse; // the browse form the dialogs open
    std::unique_ptr<QWidget> m_saveRecipe;
    std::unique_ptr<QWidget> m_saveExp;
    std::unique_ptr<QWidget> m_browser;
};

} // namespace capture::recipeforms
