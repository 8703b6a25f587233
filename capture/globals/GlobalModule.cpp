#include "capture/globals/GlobalModule.h"

#include <cctype>
#include <map>
#include <utility>

namespace capture {

namespace {

std::string folded(std::string_view name) {
    std::string text(name);
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct LoadedForms {
    std::map<std::string, int> marks; // folded name, number of marks
    FormLookup lookup;
};

// Never destroyed: models of static lifetime clear their marks at the program's end.
LoadedForms& loadedForms() {
    static auto* held = new LoadedForms;
    return *held;
}

} // namespace

void SetFormLoaded(const std::string& name, bool loaded) {
    auto& marks = loadedForms().marks;
    const std::string key = folded(name);
    if (loaded) {
        ++marks[key];
        return;
    }
    if (const auto it = marks.find(key); it != marks.end() && --it->second <= 0)
        marks.erase(it);
}

void FormLoadedMark::loaded() {
    if (m_loaded)
        return;
    m_loaded = true;
    SetFormLoaded(m_name, true);
}

void FormLoadedMark::unloaded() {
    if (!m_loaded)
        return;
    m_loaded = false;
    SetFormLoaded(m_name, false);
}

FormLookup SetFormLookup(FormLookup lookup) {
    return std::exchange(loadedForms().lookup, std::move(lookup));
}

} // namespace capture

namespace GlobalModule {

bool IsFormLoaded(std::string_view name) {
    const auto& forms = capture::loadedForms();
    if (forms.marks.count(capture::folded(name)) != 0)
        return true;
    return forms.lookup && forms.lookup(name);
}

} // namespace GlobalModule
