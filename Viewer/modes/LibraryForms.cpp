#include "Viewer/ViewerState.h"
#include "Viewer/modes/ElementList.h"
#include "Viewer/modes/LibraryForm.h"
#include "Viewer/modes/ResampleForm.h"
#include "Viewer/modes/ToolParameters.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

namespace viewer {

namespace {

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool sameName(std::string_view a, std::string_view b) {
    return lowerCase(a) == lowerCase(b);
}

std::map<std::string, LibraryFormWindowFactory>& windowFactories() {
    static std::map<std::string, LibraryFormWindowFactory> factories;
    return factories;
}

std::unique_ptr<LibraryFormWindow> makeWindow(LibraryForm& form) {
    const auto& factories = windowFactories();
    const auto found = factories.find(lowerCase(form.name()));
    return found == factories.end() ? nullptr : found->second(form);
}

// The default instance of a form of the modes' part by name; made only when it exists already
// or the caller wants it made.
LibraryForm* modesForm(std::string_view name) {
    ViewerState& state = viewerState();
    if (sameName(name, ElementList::FormName))
        return state.elementList.get();
    if (sameName(name, ResampleForm::FormName))
        return state.resample.get();
    if (sameName(name, ToolParameters::FormName))
        return state.toolParameters.get();
    return nullptr;
}

bool isModesForm(std::string_view name) {
    return sameName(name, ElementList::FormName) || sameName(name, ResampleForm::FormName) ||
           sameName(name, ToolParameters::FormName);
}

} // namespace

void LibraryForm::Load() {
    if (m_loaded)
        return;
    m_loaded = true;
    m_window = makeWindow(*this);
    Form_Load();
    changed();
}

void LibraryForm::Show() {
    Load();
    m_visible = true;
    changed();
    if (m_window)
        m_window->setShown(true);
}

void LibraryForm::Hide() {
    Load();
    m_visible = false;
    if (m_window)
        m_window->setShown(false);
}

void LibraryForm::Unload() {
    if (!m_loaded || m_unloading)
        return;
    m_unloading = true;
    try {
        Form_Unload();
    } catch (...) {
        m_unloading = false; // the form stays loaded
        throw;
    }
    m_unloading = false;
    m_loaded = false;
    m_visible = false;
    std::unique_ptr<LibraryFormWindow> window = std::move(m_window);
    window.reset();
    resetToDesign();
}

void LibraryForm::changed() const {
    if (m_window)
        m_window->refresh();
}

void setLibraryFormWindowFactory(std::string_view formName, LibraryFormWindowFactory factory) {
    auto& factories = windowFactories();
    if (factory)
        factories[lowerCase(formName)] = std::move(factory);
    else
        factories.erase(lowerCase(formName));
}

bool IsFormLoaded(std::string_view name) {
    if (isModesForm(name)) {
        const LibraryForm* form = modesForm(name);
        return form && form->loaded();
    }
    const auto& others = viewerState().isFormLoaded;
    return others && others(name);
}

void UnloadForm(std::string_view name) {
    if (LibraryForm* form = modesForm(name))
        form->Unload();
}

void ReleaseFormWindows() {
    for (const char* name :
         {ElementList::FormName, ResampleForm::FormName, ToolParameters::FormName})
        if (LibraryForm* form = modesForm(name))
            form->releaseWindow();
}

} // namespace viewer
