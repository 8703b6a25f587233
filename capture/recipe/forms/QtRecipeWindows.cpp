#include "capture/recipe/forms/QtRecipeWindows.h"

#include "capture/globals/MainWindowHost.h"
#include "capture/recipe/forms/RecipeDialogForms.h"
#include "capture/templates/forms/TemplateEditorDialog.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Geometry.h"

#include <QApplication>

namespace capture::recipeforms {

QtRecipeWindows::QtRecipeWindows(QWidget* owner) : m_owner(owner) {}
QtRecipeWindows::~QtRecipeWindows() = default;

void QtRecipeWindows::ShowAndWait(capture::recipe::SaveRecipeForm& form) {
    if (!m_saveRecipe)
        m_saveRecipe = std::make_unique<frmSaveRecipe>(form, m_browse, m_owner);
    m_saveRecipe->setWindowTitle(QString::fromStdString(form.Caption));
    form.Changed.fire();
    ShowWhileVisible(
        *m_saveRecipe, [&] { return form.visible(); }, false);
}

void QtRecipeWindows::ShowAndWait(capture::recipe::SaveExpForm& form) {
    if (!m_saveExp)
        m_saveExp = std::make_unique<frmSaveExp>(form, m_owner);
    form.Changed.fire();
    ShowWhileVisible(
        *m_saveExp, [&] { return form.visible(); }, false);
}

void QtRecipeWindows::ShowAndWait(capture::recipe::RecipeBrowseForm& form, bool modal) {
    frmrecipebrowse window(form, m_owner);
    ShowWhileVisible(
        window, [&] { return form.visible(); }, modal);
}

void QtRecipeWindows::ShowModal(capture::recipe::NewRecipeForm& form) {
    frmNewRecipe window(form, m_browse, m_owner);
    ShowWhileVisible(
        window, [&] { return form.visible(); }, true);
}

QWidget* QtRecipeWindows::editor(const std::string& form) {
    if (QWidget* loaded = forms::Forms::find(form))
        return loaded;
    auto* made =
        capture::templatesforms::LoadTemplateEditor(form, capture::mainWindow().ProjectDb());
    if (made && m_owner)
        made->setParent(m_owner, made->windowFlags());
    return made;
}

bool QtRecipeWindows::IsFormLoaded(std::string_view name) {
    return forms::IsFormLoaded(name);
}

void QtRecipeWindows::Move(const std::string& form, int32_t left, int32_t top) {
    if (QWidget* w = editor(form)) {
        forms::setLeftTwips(*w, left);
        forms::setTopTwips(*w, top);
    }
}

void QtRecipeWindows::Bind(const std::string& form, grid::Spread& grid, int32_t row, int32_t col) {
    auto* dialog = dynamic_cast<capture::templatesforms::TemplateEditorDialog*>(editor(form));
    if (!dialog)
        return;
    dialog->editor().SetCcontrol(&grid);
    dialog->editor().SetCRow(row);
    dialog->editor().SetcCol(col);
}

void QtRecipeWindows::Show(const std::string& form) {
    if (QWidget* w = editor(form))
        forms::showModeless(*w, m_owner);
}

void QtRecipeWindows::DoEvents() {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace capture::recipeforms
