// The library's forms as the interaction modes see them: each has one default instance that loads
// on first use, is shown or kept hidden, and unloads, with a window of the Qt part (when one is
// installed) following its state. The model itself links no GUI toolkit.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace viewer {

// What a Qt window of a library form does for its model.
class LibraryFormWindow {
public:
    virtual ~LibraryFormWindow() = default;
    // The model changed: show its state again.
    virtual void refresh() = 0;
    // Show (modeless) or hide the window.
    virtual void setShown(bool shown) = 0;
};

class LibraryForm {
public:
    explicit LibraryForm(std::string name) : m_name(std::move(name)) {}
    LibraryForm(const LibraryForm&) = delete;
    LibraryForm& operator=(const LibraryForm&) = delete;
    virtual ~LibraryForm() = default;

    const std::string& name() const { return m_name; }
    bool loaded() const { return m_loaded; }
    bool Visible() const { return m_loaded && m_visible; }

    // Loads the form when it is not loaded (Form_Load runs once per load).
    void Load();
    // Shows it modeless (loading it first); Hide keeps it loaded.
    void Show();
    void Hide();
    // Runs Form_Unload, then drops the window and returns the controls to their design state;
    // the form's fields keep their values. An unload asked for while Form_Unload runs does
    // nothing more.
    void Unload();

    // The window follows the model; none when no window factory is installed (tests, no display).
    LibraryFormWindow* window() const { return m_window.get(); }
    // Tells the window that the model changed.
    void changed() const;
    // The window goes; the model stays as it is (the library's Qt part ends).
    void releaseWindow() { m_window.reset(); }

protected:
    virtual void Form_Load() {}
    virtual void Form_Unload() {}
    // Back to the design state of the controls and fields.
    virtual void resetToDesign() {}

private:
    std::string m_name;
    bool m_loaded = false;
    bool m_visible = false;
    bool m_unloading = false;
    std::unique_ptr<LibraryFormWindow> m_window;
};

// Makes the window of a form as it loads, or null; installed per form name (without regard to
// case) by the library's Qt part. An empty factory removes the one of that name.
using LibraryFormWindowFactory =
    std::function<std::unique_ptr<LibraryFormWindow>(LibraryForm& form)>;
void setLibraryFormWindowFactory(std::string_view formName, LibraryFormWindowFactory factory);

// Whether a form of the library of that name is loaded, without regard to case ("frmElementList",
// "frmResample"; forms of other parts through viewerState().isFormLoaded). Never loads one.
bool IsFormLoaded(std::string_view name);
// Unloads it when it is loaded.
void UnloadForm(std::string_view name);
// The windows of the library's forms go, the forms staying as they are: the library's Qt part
// lets go of its windows when it ends, before the registry of the process's windows goes.
void ReleaseFormWindows();

} // namespace viewer
