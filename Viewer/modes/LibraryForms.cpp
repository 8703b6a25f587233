// Stub until the element list is built.
#include "Viewer/modes/LibraryForm.h"

namespace viewer {

void LibraryForm::Load() {
    m_loaded = true;
}
void LibraryForm::Show() {
    Load();
    m_visible = true;
}
void LibraryForm::Hide() {
    m_visible = false;
}
void LibraryForm::Unload() {
    m_loaded = false;
    m_visible = false;
}
void LibraryForm::changed() const {}
void setLibraryFormWindowFactory(LibraryFormWindowFactory) {}
bool IsFormLoaded(std::string_view) {
    return false;
}
void UnloadForm(std::string_view) {}

} // namespace viewer
