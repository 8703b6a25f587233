// Which windows of the capture program are loaded, looked up by name without regard to case.
// A window's model marks itself loaded and unloaded (FormLoadedMark), so that the test holds in a
// program and in tests that run the models without windows alike; the program also installs
// the lookup of its Qt forms (forms::IsFormLoaded), asked for the windows that have no model.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace GlobalModule {

// True when a window of that name is loaded.
bool IsFormLoaded(std::string_view name);

} // namespace GlobalModule

namespace capture {

// Marks the window of a name loaded or not (a count: two marks of one name need two clears).
void SetFormLoaded(const std::string& name, bool loaded);

// The marks of one window's model: loaded() and unloaded() as the window loads and unloads; an
// object that goes while loaded clears its mark.
class FormLoadedMark {
public:
    explicit FormLoadedMark(std::string name) : m_name(std::move(name)) {}
    ~FormLoadedMark() { unloaded(); }
    FormLoadedMark(const FormLoadedMark&) = delete;
    FormLoadedMark& operator=(const FormLoadedMark&) = delete;

    const std::string& name() const { return m_name; }
    bool isLoaded() const { return m_loaded; }
    void loaded();
    void unloaded();

private:
    std::string m_name;
    bool m_loaded = false;
};

using FormLookup = std::function<bool(std::string_view name)>;
// Installs the lookup of the program's other windows and returns the one it replaces.
FormLookup SetFormLookup(FormLookup lookup);

} // namespace capture
