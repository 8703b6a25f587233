// How the recipe code reaches the capture program's windows: the recipe dialogs shown and waited
// for, the template editors and the position table placed, bound and shown by form name, the
// window messages let through, the motion panel's motor button read. The main window installs its
// windows; without them (and in tests that install none) every call answers at once with its
// default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace grid {
class Spread;
}

namespace capture::recipe {

class NewRecipeForm;
class RecipeBrowseForm;
class SaveExpForm;
class SaveRecipeForm;

class RecipeWindows {
public:
    virtual ~RecipeWindows() = default;

    // Shows the form (modeless, owned by the main window; frmrecipebrowse modal when asked) and
    // returns when it has hidden itself, the other windows working meanwhile.
    virtual void ShowAndWait(SaveRecipeForm& form) {}
    virtual void ShowAndWait(SaveExpForm& form) {}
    virtual void ShowAndWait(RecipeBrowseForm& form, bool modal) {}
    // Shows frmNewRecipe modally, owned by the main window, until it has hidden itself.
    virtual void ShowModal(NewRecipeForm& form) {}

    // The template editors and the position table, by form name.
    virtual bool IsFormLoaded(std::string_view name) { return false; }
    // Loads the form when it is not loaded (it opens its templates) and places it, in twips.
    virtual void Move(const std::string& form, int32_t left, int32_t top) {}
    // Ccontrol, CRow and cCol of the form.
    virtual void Bind(const std::string& form, grid::Spread& grid, int32_t row, int32_t col) {}
    // Shows the form modeless, owned by the main window (loading it when it is not).
    virtual void Show(const std::string& form) {}
    // Lets the window messages run once.
    virtual void DoEvents() {}
    // The Tag of the motion panel's motor button cmdEnableMotors; reading it loads the panel.
    virtual std::string MotorButtonTag() { return "Off"; }
};

RecipeWindows& recipeWindows();
// Installs the windows (null: none) and returns those it replaces.
RecipeWindows* SetRecipeWindows(RecipeWindows* windows);

} // namespace capture::recipe
