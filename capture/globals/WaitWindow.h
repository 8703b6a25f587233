// The wait window frmWaitRes ("Waiting...", one large label "Waiting for settle time."): a window
// without behaviour of its own whose text, size and place its users set. The region runners and
// the stage moves show it when they start, and unload it when the first data arrive or the move
// ends; the control panel unloads it after an interface failure. This is its model, the one of
// the process; the program's view follows it (Changed), and IsFormLoaded finds it while loaded.
#pragma once

#include "capture/globals/GlobalModule.h"
#include "platform/ui/Event.h"

#include <cstdint>
#include <string>

namespace capture {

class WaitWindow {
public:
    static constexpr const char* Name = "frmWaitRes";
    static constexpr const char* Caption = "Waiting...";
    static constexpr const char* DefaultLabel = "Waiting for settle time.";
    static constexpr int32_t DefaultWidth = 5200;  // twips
    static constexpr int32_t DefaultHeight = 1800; // twips
    static constexpr int32_t DefaultPlace = -1;    // Left and Top: centred on the screen

    // Loads the window with its design texts, size and place (a loaded one stays as it is).
    void Load();
    bool Loaded() const { return m_mark.isLoaded(); }
    // Loads it when needed and shows it without blocking, owned by the loaded form of that name
    // (IsFormLoaded's names), or by the main window when owner is empty or no such form is loaded.
    void Show(const std::string& owner = {});
    // The owning form's name; empty: the main window.
    const std::string& Owner() const { return m_owner; }
    bool Visible() const { return m_visible; }
    // Hides it and drops the instance: the next Load starts from the design values again.
    void Unload();

    const std::string& Label() const { return m_label; }
    void SetLabel(const std::string& text);
    int32_t Left() const { return m_left; }
    int32_t Top() const { return m_top; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    // Size and place in twips (loading the window when it is not).
    void Move(int32_t left, int32_t top, int32_t width, int32_t height);

    ui::Event<> Changed;

private:
    void reset();

    FormLoadedMark m_mark{Name};
    bool m_visible = false;
    std::string m_owner;
    std::string m_label = DefaultLabel;
    int32_t m_left = DefaultPlace, m_top = DefaultPlace;
    int32_t m_width = DefaultWidth, m_height = DefaultHeight;
};

// The process's wait window.
WaitWindow& frmWaitRes();

} // namespace capture
