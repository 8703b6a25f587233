#include "capture/recipe/RecipeWindows.h"

#include <utility>

namespace capture::recipe {

namespace {

RecipeWindows*& installed() {
    static RecipeWindows* windows = nullptr;
    return windows;
}

} // namespace

RecipeWindows& recipeWindows() {
    static RecipeWindows none;
    return installed() ? *installed() : none;
}

RecipeWindows* SetRecipeWindows(RecipeWindows* windows) {
    return std::exchange(installed(), windows);
}

} // namespace capture::recipe
