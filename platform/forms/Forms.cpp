#include "platform/forms/Forms.h"

#include "platform/com/CaseInsensitive.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace forms {

namespace {

std::vector<QPointer<QWidget>>& loadedForms() {
    static std::vector<QPointer<QWidget>> forms;
    std::erase_if(forms, [](const QPointer<QWidget>& form) { return form.isNull(); });
    return forms;
}

} // namespace

std::vector<QWidget*> Forms::all() {
    std::vector<QWidget*> forms;
    for (const auto& form : loadedForms())
        forms.push_back(form.data());
    return forms;
}

std::size_t Forms::count() {
    return loadedForms().size();
}

QWidget* Forms::find(std::string_view name) {
    for (const auto& form : loadedForms()) {
        if (com::equalsNoCase(form->objectName().toStdString(), name))
            return form.data();
    }
    return nullptr;
}

void Forms::add(QWidget& form) {
    auto& forms = loadedForms();
    if (std::find(forms.begin(), forms.end(), &form) == forms.end())
        forms.emplace_back(&form);
}

void Forms::remove(QWidget& form) {
    std::erase(loadedForms(), &form);
}

bool Forms::unloadAll(UnloadMode mode) {
    auto forms = loadedForms();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
        QPointer<QWidget> form = *it;
        if (!form)
            continue; // deleted by the unload of an earlier one
        if (auto* core = dynamic_cast<FormCore*>(form.data())) {
            core->unload(mode);
        } else if (form->close() && form) {
            remove(*form);
        }
    }
    return count() == 0;
}

bool IsFormLoaded(std::string_view name) {
    return Forms::find(name) != nullptr;
}

} // namespace forms
